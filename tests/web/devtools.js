// A small client of Chromium's DevTools protocol for the page's tests: headless Chromium started
// with a new empty profile, spoken to over --remote-debugging-pipe (JSON messages ended by a NUL
// byte on file descriptors 3 and 4), one page target in flat session mode.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Chromium {
  // Starts Chromium; `program` is its path.
  constructor(program) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvint-chromium-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update',
                   '--disable-sync', `--user-data-dir=${this.profile}`, '--remote-debugging-pipe'];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    // In a process group of its own, so that closing it takes its helper processes with it.
    this.child = childProcess.spawn(program, flags,
                                    {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true});
    const group = this.child.pid;
    process.on('exit', () => {
      try {
        process.kill(-group, 'SIGKILL');
      } catch (error) {
        // ended already
      }
    });
    this.stderr = '';
    this.child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    let buffered = '';
    this.child.stdio[4].on('data', (data) => {
      buffered += data.toString('utf8');
      for (let end; (end = buffered.indexOf('\0')) >= 0;) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.Dispatch(message);
      }
    });
  }

  Dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      if (message.error) {
        waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      } else {
        waiting.resolve(message.result);
      }
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  Send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject, method}));
  }

  // A new page at `url`, `width` x `height` CSS pixels, loaded.
  async Open(url, width, height) {
    const {targetId} = await this.Send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.Send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId);
    await page.Send('Page.enable');
    await page.Send('Runtime.enable');
    await page.Send('Emulation.setDeviceMetricsOverride',
                    {width, height, deviceScaleFactor: 1, mobile: false});
    const loaded = page.Event('Page.loadEventFired');
    await page.Send('Page.navigate', {url});
    await loaded;
    return page;
  }

  async Close() {
    try {
      await Promise.race([this.Send('Browser.close'), new Promise((r) => setTimeout(r, 2000))]);
    } catch (error) {
      // already gone
    }
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch (error) {
      // the group has ended
    }
    await this.exited;
    fs.rmSync(this.profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        this.console.push(message.params.args.map((a) => a.value).join(' '));
      } else if (message.method === 'Runtime.exceptionThrown') {
        this.console.push('exception: ' + message.params.exceptionDetails.text + ' ' +
                          JSON.stringify(message.params.exceptionDetails.exception || {}));
      }
    });
  }

  Send(method, params = {}) {
    return this.browser.Send(method, params, this.sessionId);
  }

  Event(method) {
    return new Promise((resolve) => {
      const listener = (message) => {
        if (message.sessionId === this.sessionId && message.method === method) {
          this.browser.listeners.splice(this.browser.listeners.indexOf(listener), 1);
          resolve(message.params);
        }
      };
      this.browser.listeners.push(listener);
    });
  }

  // The value of a page expression (awaited when it is a promise).
  async Evaluate(expression) {
    const result = await this.Send('Runtime.evaluate',
                                   {expression, awaitPromise: true, returnByValue: true});
    if (result.exceptionDetails) {
      throw new Error(`${expression}: ${result.exceptionDetails.text} ` +
                      JSON.stringify(result.exceptionDetails.exception || {}));
    }
    return result.result.value;
  }

  // Waits until `expression` is true, looking every `everyMs`; false after `timeoutMs`.
  async WaitFor(expression, timeoutMs, everyMs = 50) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      if (await this.Evaluate(expression)) return true;
      if (Date.now() > until) return false;
      await new Promise((r) => setTimeout(r, everyMs));
    }
  }

  async Click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.Send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
    }
  }

  // A key pressed and released, by its code ("KeyA", "Escape") and key ("a", "Escape").
  async Key(code, key, keyCode) {
    for (const type of ['keyDown', 'keyUp']) {
      await this.Send('Input.dispatchKeyEvent',
                      {type, code, key, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode});
    }
  }
}

module.exports = {Chromium};
