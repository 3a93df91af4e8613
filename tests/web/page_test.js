// The page in headless Chromium, against native headless recordings made here:
//   - after a start click, the canvas at three refreshes (each shown from a little before it)
//     equals the native PNG of that refresh;
//   - from the start in real time for 20 s: a first picture, no underrun after the start, and the
//     worklet played exactly the native WAV's first samples (an FNV-1a hash of what it played);
//     the host keys' messages for mute and volume; then a key ends the show and the canvas shows
//     the closing text as the native recorder draws it;
//   - without sound (no AudioContext) the page's clock takes over and the show goes on.
// Prints what it measured: the first picture after the click, the main thread's busy share.
//   node page_test.js NATIVE_BUILD SITE
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Chromium} = require('./devtools.js');
const {ReadPng} = require('./png.js');
const {Serve} = require('./serve.js');
const {WavData} = require('./wav.js');

const [nativeBuild, site] = process.argv.slice(2);
if (!site) {
  console.error('usage: page_test.js NATIVE_BUILD SITE');
  process.exit(2);
}
const kRefreshes = [1501, 9001, 15001];
const kRealTimeMs = 20000;
const kKeyAtSeconds = 25;  // the native run whose sound the real-time run is checked against

const RefreshSeconds = (k) => k * 1796 / 125875;
const Seconds = (s) => s.toFixed(6);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvint-page-test-'));
const failures = [];
const Check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
};

function Native(args) {
  const result = childProcess.spawnSync(path.join(nativeBuild, 'bin', 'quorvint'),
                                        ['--headless', ...args]);
  if (result.status !== 0) {
    throw new Error(`quorvint ${args.join(' ')}: exit ${result.status}\n${result.stderr}`);
  }
}

// The native references: a PNG of each refresh, the closing text as the recorder draws it while
// the machine lingers after the program (a video's ending, encoded by ffmpeg and read back),
// and the sound of the first seconds.
// Refresh k of a native run from the start, as a PNG.
function NativeFrame(k) {
  const dir = path.join(scratch, `refresh-${k}`);
  const t = RefreshSeconds(k);
  Native(['--key-at', Seconds(t + 0.1), '--record', dir, '--record-from', Seconds(t - 0.005),
          '--record-to', Seconds(t + 0.005)]);
  return ReadPng(path.join(dir, `frame-${String(k).padStart(6, '0')}.png`));
}

function NativeReferences() {
  const frames = {};
  for (const k of kRefreshes) frames[k] = NativeFrame(k);
  const ending = path.join(scratch, 'ending');
  Native(['--key-at', '5', '--record', ending, '--record-from', '5.2', '--quiet', '--video',
          path.join(scratch, 'ending.mp4')]);
  const last = fs.readdirSync(ending).filter((f) => f.endsWith('.png')).sort().pop();
  const sound = path.join(scratch, 'sound');
  Native(['--key-at', String(kKeyAtSeconds), '--record', sound, '--record-to', '0']);
  return {frames, ending: ReadPng(path.join(ending, last)),
          wav: WavData(path.join(sound, 'audio.wav'))};
}

// The worklet's hash: FNV-1a (32 bits) over the little-endian samples it played.
function Fnv1a32(bytes) {
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193);
  return hash >>> 0;
}

function SamePicture(snap, png) {
  if (!snap) return 'no picture';
  if (snap.width !== png.width || snap.height !== png.height) {
    return `${snap.width}x${snap.height}, native ${png.width}x${png.height}`;
  }
  const shown = Buffer.from(snap.rgba, 'base64');
  for (let p = 0; p < png.width * png.height; ++p) {
    if (shown.readUInt32LE(4 * p) !== png.rgba.readUInt32LE(4 * p)) {
      return `pixel (${p % png.width}, ${Math.floor(p / png.width)}) differs`;
    }
  }
  return '';
}

async function Started(browser, url, before = undefined) {
  const page = await browser.Open('about:blank', 1024, 768);
  if (before) await page.Send('Page.addScriptToEvaluateOnNewDocument', {source: before});
  const loaded = page.Event('Page.loadEventFired');
  await page.Send('Page.navigate', {url});
  await loaded;
  if (!await page.WaitFor("document.getElementById('status').textContent === 'Ready.'", 20000)) {
    throw new Error(`${url}: not ready\n${page.console.join('\n')}`);
  }
  await page.Click(512, 384);
  return page;
}

// The page's message once it reads `text` (a host key's decision comes back from the worker), or
// what it reads after two seconds.
async function Said(page, text) {
  const osd = "document.getElementById('osd').textContent";
  await page.WaitFor(`${osd} === ${JSON.stringify(text)}`, 2000);
  return page.Evaluate(osd);
}

async function TaskSeconds(page) {
  const {metrics} = await page.Send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

const Sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function Main() {
  const native = NativeReferences();
  const server = await Serve(site);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = new Chromium(process.env.QUORVINT_CHROMIUM || 'chromium');
  try {
    for (const k of kRefreshes) {
      const page = await Started(browser,
                                 `${base}?test&mark=${k}&start-at=${Seconds(RefreshSeconds(k) - 0.3)}`);
      await page.WaitFor('quorvintTest.snaps.mark !== undefined', 20000);
      const differs = SamePicture(await page.Evaluate('quorvintTest.snaps.mark'), native.frames[k]);
      Check(!differs, `refresh ${k} on the canvas equals the native frame ${differs}`);
      await page.Send('Page.close');
    }

    // Started at a scene whose picture holds still (the finale), the picture is blown up by
    // whole pixels for the page's size as soon as the page knows it, not left at 320x200 and
    // smoothed blurry until it next changes.
    {
      const still = await Started(browser, `${base}?test&start-at=scene:9`);
      const width = "document.getElementById('screen').width";
      const sharp = await still.WaitFor(`quorvintTest.scene === 9 && ${width} > 320`, 20000);
      const across = await still.Evaluate(width);
      Check(sharp && across % 320 === 0,
            `started at scene 9, the picture is sharp at once (${across} pixels across)`);
      await still.Send('Page.close');
    }

    // ?loop: 10 s into the finale the show starts again from its beginning.
    {
      const looping = await Started(browser, `${base}?test&loop&start-at=scene:9`);
      const finale = await looping.WaitFor('quorvintTest.scene === 9', 20000);
      const again = finale && await looping.WaitFor('quorvintTest.scene === 1', 30000);
      Check(finale && again, 'with ?loop the show starts again after the finale');
      await looping.Send('Page.close');
    }

    // A phone (390x844): the start screen scrolls to all it says; after the tap the control bar
    // pauses, seeks and ends the show without a keyboard.
    {
      const phone = await browser.Open(`${base}?test`, 390, 844);
      await phone.WaitFor("document.getElementById('status').textContent === 'Ready.'", 20000);
      const fits = await phone.Evaluate(`(() => {
        const start = document.getElementById('start');
        const last = start.lastElementChild.getBoundingClientRect();
        return getComputedStyle(start).overflowY === 'auto' &&
               (last.bottom <= innerHeight || start.scrollHeight > start.clientHeight);
      })()`);
      Check(fits, 'on a phone the start screen shows or scrolls to all it says');
      if (process.env.QUORVINT_SCREENSHOTS) {
        const shot = await phone.Send('Page.captureScreenshot', {format: 'png'});
        require('fs').writeFileSync(`${process.env.QUORVINT_SCREENSHOTS}/phone-start.png`,
                                    Buffer.from(shot.data, 'base64'));
      }
      await phone.Click(195, 200);
      await phone.WaitFor('quorvintTest.pictures > 5', 10000);
      const press = (action) => phone.Evaluate(
          `document.querySelector('#bar [data-action="${action}"]').click()`);
      await phone.Click(195, 300);  // a tap shows the bar and ends nothing
      const barShown = await phone.WaitFor(
          "document.getElementById('bar').classList.contains('shown')", 2000);
      if (process.env.QUORVINT_SCREENSHOTS) {
        const shot = await phone.Send('Page.captureScreenshot', {format: 'png'});
        require('fs').writeFileSync(`${process.env.QUORVINT_SCREENSHOTS}/phone-bar.png`,
                                    Buffer.from(shot.data, 'base64'));
      }
      await press('pause');
      const pausedSaid = await Said(phone, 'paused');
      await press('next-scene');
      const sought = await phone.WaitFor('quorvintTest.scene === 2', 20000);
      // A finger on the seek bar seeks too: the first tap shows the bar, the second seeks.
      const Touch = async (x, y) => {
        await phone.Send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
        await phone.Send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
      };
      await Touch(195, 300);
      await phone.WaitFor("document.getElementById('bar').classList.contains('shown')", 2000);
      const seekAt = await phone.Evaluate(`(() => {
        const r = document.getElementById('seek').getBoundingClientRect();
        return {x: r.left + r.width * 0.75, y: r.top + r.height / 2, epoch: show.epoch};
      })()`);
      await Touch(seekAt.x, seekAt.y);
      const touched = await phone.WaitFor(
          `quorvintTest.soughtAt !== undefined && quorvintTest.epoch > ${seekAt.epoch}`, 20000) &&
          await phone.Evaluate('[quorvintTest.soughtAt, quorvintTest.timeMs]');
      await press('quit');
      const ended = await phone.WaitFor('quorvintTest.ended', 20000);
      Check(barShown && pausedSaid === 'paused' && sought && ended,
            `on a phone the bar pauses (${pausedSaid}), seeks and ends the show`);
      Check(touched && touched[1] / 1000 >= Number(touched[0]),
            `on a phone a tap on the seek bar seeks there (${touched})`);
      await phone.Send('Page.close');
    }

    // A moment the show does not know, or a text too long to be one, is told on the start
    // screen, and the show starts from the beginning.
    for (const [startAt, says] of [['soon', '"soon"'], ['9'.repeat(12000), '(too long)']]) {
      const odd = await Started(browser, `${base}?test&start-at=${startAt}`);
      const told = await odd.WaitFor('quorvintTest.notice !== null', 5000) &&
                   await odd.Evaluate('quorvintTest.notice');
      const fromStart = await odd.WaitFor('quorvintTest.pictures > 0', 5000) &&
                        await odd.Evaluate('quorvintTest.scene') <= 1;
      Check(told && told.includes(says) && told.includes('from the beginning') && fromStart,
            `start-at=${startAt.slice(0, 12)} is told and the show starts from the beginning ` +
            `(${told})`);
      await odd.Send('Page.close');
    }

    const page = await Started(browser, `${base}?test`);
    await page.Send('Performance.enable');
    const began = Date.now();
    const busyBefore = await TaskSeconds(page);
    await page.WaitFor('quorvintTest.pictures > 0', 5000);
    const first = await page.Evaluate('quorvintTest.firstPictureMs');
    const clockKind = await page.Evaluate('quorvintTest.clock');
    Check(clockKind === 'sound', `the sound is the clock (${clockKind})`);
    await page.Send('Input.dispatchKeyEvent', {type: 'keyDown', code: 'F8', key: 'F8',
                                               windowsVirtualKeyCode: 119, modifiers: 2});
    const muted = await Said(page, 'muted');
    await page.Send('Input.dispatchKeyEvent', {type: 'keyDown', code: 'F12', key: 'F12',
                                               windowsVirtualKeyCode: 123, modifiers: 2});
    const louder = await Said(page, 'volume 100 %');
    Check(muted === 'muted' && louder === 'volume 100 %', `mute and volume say so (${muted}, ${louder})`);
    await Sleep(kRealTimeMs - (Date.now() - began));
    const busy = (await TaskSeconds(page) - busyBefore) / ((Date.now() - began) / 1000);
    const audio = await page.Evaluate('quorvintTest.audio');
    const pictures = await page.Evaluate('quorvintTest.pictures');
    Check(audio && audio.underruns === 0, `no underrun in ${kRealTimeMs / 1000} s (${audio && audio.underruns})`);
    const played = audio ? audio.frames : 0;
    const [rate, contextRate] = await page.Evaluate('[rate, sound && sound.context.sampleRate]');
    Check(rate === 44100 && contextRate === rate,
          `the sound is the card's 44.1 kHz, and the AudioContext runs at it (${rate}, ${contextRate})`);
    Check(played > 0.9 * kRealTimeMs * rate / 1000 && played <= native.wav.length / 4 &&
          audio.hash === Fnv1a32(native.wav.subarray(0, 4 * played)),
          `the worklet played the native sound's first ${played} frames exactly`);
    // Paused, with the sound as the clock: each step has the worklet drop the sound up to the
    // next refresh's frame, unplayed, and count it as played; the page draws that refresh (or
    // keeps the one before, when this one shows nothing new: the scene may draw every other).
    await page.Key('Pause', 'Pause', 19);
    await Said(page, 'paused');
    const steps = [];
    for (let i = 0; i < 2; ++i) {
      const before = await page.Evaluate('quorvintTest.steppedTo ? quorvintTest.steppedTo.index : -1');
      for (const type of ['keyDown', 'keyUp']) {
        await page.Send('Input.dispatchKeyEvent', {type, code: 'Period', key: '.',
                                                   windowsVirtualKeyCode: 190, modifiers: 2});
      }
      const went = await page.WaitFor(
          `quorvintTest.steppedTo && quorvintTest.steppedTo.index !== ${before} && ` +
          'quorvintTest.audio.frames === quorvintTest.steppedTo.frame && ' +
          'quorvintTest.index >= quorvintTest.steppedTo.index - 1', 5000);
      steps.push(went && await page.Evaluate(
          '[quorvintTest.steppedTo.index, quorvintTest.audio.frames, quorvintTest.index]'));
    }
    // A refresh is 629 or 630 frames of the card's sound.
    Check(steps.every(Boolean) && steps[1][0] === steps[0][0] + 1 &&
          [629, 630].includes(steps[1][1] - steps[0][1]) && steps[1][2] >= steps[0][2] &&
          steps[1][2] >= steps[0][0],
          `with sound, two steps while paused go to refreshes ${steps.map((x) => x && x[0])} ` +
          `(drawn: ${steps.map((x) => x && x[2])}), the worklet counting their frames as played ` +
          `(${steps.map((x) => x && x[1])})`);
    await page.Key('Pause', 'Pause', 19);
    await page.Key('KeyA', 'a', 65);
    await page.WaitFor('quorvintTest.snaps.end !== undefined', 10000);
    const ending = SamePicture(await page.Evaluate('quorvintTest.snaps.end'), native.ending);
    Check(!ending, `a key ends the show with the closing text as the native text screen ${ending}`);
    console.log(`measured: first picture ${first} ms after the click; main thread busy ` +
                `${(100 * busy).toFixed(1)} % over ${kRealTimeMs / 1000} s; ${pictures} pictures drawn`);
    await page.Send('Page.close');

    // Without sound; and the window's pause and scene seeks.
    const quiet = await Started(browser, `${base}?test`, 'window.AudioContext = undefined;');
    const going = await quiet.WaitFor('quorvintTest.pictures > 10', 5000);
    Check(going && await quiet.Evaluate('quorvintTest.clock') === 'page',
          'without sound the page\'s clock runs the show');
    await quiet.Key('Pause', 'Pause', 19);
    // What was heard before the pause may still be drawn at the next animation frame.
    const afterFrames = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(' +
                        '() => r(quorvintTest.index))))';
    const held = await quiet.Evaluate(afterFrames);
    await Sleep(500);
    const still = await quiet.Evaluate('quorvintTest.index');
    await quiet.Key('Pause', 'Pause', 19);
    Check(held === still && await quiet.WaitFor(`quorvintTest.index > ${still}`, 2000),
          `a pause holds the picture (refresh ${held}, then ${still}) and a second one goes on`);
    await quiet.Send('Input.dispatchKeyEvent', {type: 'keyDown', code: 'ArrowRight',
                                                key: 'ArrowRight', windowsVirtualKeyCode: 39,
                                                modifiers: 2});
    const said = await Said(quiet, 'scene 2 of 9');
    Check(said === 'scene 2 of 9' && await quiet.WaitFor('quorvintTest.scene === 2', 5000),
          `Ctrl+Right goes to the next scene (${said})`);

    // The bar's seek bar, while paused: the scenes marked, a drag from a third of the way to two
    // fifths seeks on release to the time there, landing on the refresh (its time and picture)
    // a run from the start shows at that time; the bar shows that time and the show's length.
    await quiet.Key('Pause', 'Pause', 19);
    await quiet.Send('Input.dispatchMouseEvent', {type: 'mouseMoved', x: 500, y: 300});
    const seekShown = await quiet.WaitFor(
        "document.getElementById('bar').classList.contains('shown')", 2000);
    const seek = await quiet.Evaluate(`(() => {
      const r = document.getElementById('seek').getBoundingClientRect();
      return {left: r.left, width: r.width, y: r.top + r.height / 2, endMs: showMap.endMs,
              marks: document.querySelectorAll('#seek .mark').length, epoch: show.epoch};
    })()`);
    const [fromX, toX] = [seek.left + seek.width / 3, seek.left + seek.width * 0.4];
    await quiet.Send('Input.dispatchMouseEvent',
                     {type: 'mousePressed', x: fromX, y: seek.y, button: 'left', clickCount: 1});
    await quiet.Send('Input.dispatchMouseEvent',
                     {type: 'mouseMoved', x: toX, y: seek.y, button: 'left', buttons: 1});
    const dragShown = await quiet.Evaluate("document.getElementById('time').textContent");
    await quiet.Send('Input.dispatchMouseEvent',
                     {type: 'mouseReleased', x: toX, y: seek.y, button: 'left', clickCount: 1});
    const landed = await quiet.WaitFor(
        `quorvintTest.soughtAt !== undefined && quorvintTest.epoch > ${seek.epoch}`, 20000);
    const at = landed && await quiet.Evaluate(
        '({soughtAt: quorvintTest.soughtAt, index: quorvintTest.index, timeMs: quorvintTest.timeMs,' +
        ' time: document.getElementById("time").textContent, snap: Snap()})');
    const Clock = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}`;
    const sought = at ? Number(at.soughtAt) : NaN;
    const wanted = seek.endMs * (toX - seek.left) / seek.width;
    Check(seekShown && seek.marks === 8 && Math.abs(sought * 1000 - wanted) < 1 &&
          dragShown === `${Clock(wanted)} / ${Clock(seek.endMs)}`,
          `the seek bar marks the 8 scene starts after the first (${seek.marks}) and a drag ` +
          `shows where it goes (${dragShown}) and seeks there (${at && at.soughtAt} s)`);
    if (at) {
      const k = at.index;
      const differs = SamePicture(at.snap, NativeFrame(k));
      Check(at.timeMs / 1000 >= sought && RefreshSeconds(k - 1) < sought &&
            Math.abs(at.timeMs / 1000 - RefreshSeconds(k)) < 1e-6 && !differs,
            `a seek through the bar to ${at.soughtAt} s lands on refresh ${k} at ` +
            `${(at.timeMs / 1000).toFixed(6)} s, the first a run from the start shows there, ` +
            `with its picture ${differs}`);
      Check(at.time === `${Clock(at.timeMs)} / ${Clock(seek.endMs)}`,
            `after the seek the bar shows the time (${at.time})`);

      // Still paused: two steps (the key, then the bar's button, shown while paused) go to
      // refreshes k + 1 and k + 2 and hold there; the picture's time moves by two refreshes.
      await quiet.Send('Input.dispatchKeyEvent', {type: 'keyDown', code: 'Period', key: '.',
                                                  windowsVirtualKeyCode: 190, modifiers: 2});
      const once = await quiet.WaitFor(`quorvintTest.steppedTo && quorvintTest.steppedTo.index === ${k + 1}`, 5000);
      const buttonShown = await quiet.Evaluate(
          "getComputedStyle(document.querySelector('#bar [data-action=\"step\"]')).display !== 'none'");
      await quiet.Evaluate(`document.querySelector('#bar [data-action="step"]').click()`);
      const twice = once && await quiet.WaitFor(
          `quorvintTest.steppedTo.index === ${k + 2} && quorvintTest.index === ${k + 2}`, 5000);
      const stepped = await quiet.Evaluate(
          '({index: quorvintTest.index, timeMs: quorvintTest.timeMs, said: document.getElementById("osd").textContent})');
      await Sleep(300);
      const stays = await quiet.Evaluate('quorvintTest.index');
      Check(twice && buttonShown && stays === k + 2 &&
            Math.abs(stepped.timeMs - at.timeMs - 2 * RefreshSeconds(1) * 1000) < 0.001 &&
            stepped.said.startsWith('one refresh on: '),
            `paused, two steps go from refresh ${k} to ${stepped.index} (${stepped.timeMs} ms, ` +
            `${(stepped.timeMs - at.timeMs).toFixed(3)} ms on) and hold; "${stepped.said}"`);

      // Still paused: a key of the show plays on, and the show takes it and ends.
      await quiet.Key('KeyA', 'a', 65);
      const over = await quiet.WaitFor('quorvintTest.snaps.end !== undefined', 10000);
      const playing = await quiet.Evaluate('!paused');
      Check(over && playing, `a key of the show while paused ends the show (${over}, ${playing})`);
    }
  } finally {
    await browser.Close();
    server.close();
    fs.rmSync(scratch, {recursive: true, force: true});
  }
  if (failures.length) {
    console.error(`page tests: ${failures.length} failed`);
    process.exitCode = 1;
  }
}

Main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
