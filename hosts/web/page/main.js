// The page: the start screen, the picture in step with the sound, the keys. The worker runs the
// show (worker.js); the audio worklet plays its sound and is its clock (audio.js); on each
// animation frame the page draws the newest picture whose time has been heard, scaled the sharp
// way (whole multiples of the picture's pixels, then smoothly to the 4:3 frame) in a thin border
// of the border colour. When the sound cannot start, the page's own clock takes over, silently.
//
// URL parameters: start-at=WHEN (as the window's --start-at: a time such as 2:30, order:O:R or
// scene:N; one it does not know, or longer than 64 characters, is told on the start screen and
// the show starts from the beginning); loop (the show again from the start once the finale has
// played as long as a headless run holds it); for tests, test (the state below in
// window.quorvintTest) and mark=N (refresh N is kept as drawn).
'use strict';

// As every host presents the show (the core tells it when ready): the thin border in the
// picture's pixels of the 320x200 mode, and how long a message shows.
let presenting = {borderPixels: 8, messageMs: 1500};

const params = new URLSearchParams(location.search);
const testing = params.has('test');
const mark = params.has('mark') ? Number(params.get('mark')) : undefined;

const $ = (id) => document.getElementById(id);
const stage = $('stage');
const screen = $('screen');
const startScreen = $('start');
const statusLine = $('status');
const notice = $('notice');
const osd = $('osd');
// Pictures come blown up as bitmaps when the worker can make them (the main thread then only
// shows them), else as RGBA drawn here through a canvas at the picture's own size.
let screenContext = null;
const picture = document.createElement('canvas');
let pictureContext = null;

const test = {readyMs: null, firstPictureMs: null, pictures: 0, snaps: {}, audio: null, ended: false, clock: null,
              notice: null};
if (testing) window.quorvintTest = test;

// The USB usages of the keyboard page by the browser's key codes, as the core takes keys (the
// window's SDL scancodes are the same usages).
const kUsages = (() => {
  const usages = {};
  const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
  for (let i = 0; i < 26; ++i) usages['Key' + letters[i]] = 0x04 + i;
  for (let i = 1; i <= 9; ++i) usages['Digit' + i] = 0x1D + i;
  usages.Digit0 = 0x27;
  for (let i = 1; i <= 12; ++i) usages['F' + i] = 0x39 + i;
  for (let i = 1; i <= 9; ++i) usages['Numpad' + i] = 0x58 + i;
  Object.assign(usages, {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
    BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34,
    Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, PrintScreen: 0x46,
    ScrollLock: 0x47, Pause: 0x48, Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C,
    End: 0x4D, PageDown: 0x4E, ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
    NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56,
    NumpadAdd: 0x57, NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64,
    ContextMenu: 0x65, NumpadEqual: 0x67, IntlRo: 0x87, IntlYen: 0x89, ControlLeft: 0xE0,
    ShiftLeft: 0xE1, AltLeft: 0xE2, MetaLeft: 0xE3, ControlRight: 0xE4, ShiftRight: 0xE5,
    AltRight: 0xE6, MetaRight: 0xE7,
  });
  return usages;
})();

// ---- The show as the worker runs it ---------------------------------------------------------

const worker = new Worker('worker.js');
const show = {
  epoch: 0,
  queue: [],       // pictures not yet heard, in order
  drawn: null,     // the picture on the screen
  border: -1,
  started: false,  // the start screen was left
  ended: false,
  startedAt: 0,
};
let clock = null;
let sound = null;  // {context, node, gain} while the worklet plays
let volume = 100;
let muted = false;
let paused = false;
// The sound's frames a second, as the show makes them (the worker says when it is ready).
let rate = 0;
let rateKnown = null;
const rateSaid = new Promise((resolve) => { rateKnown = resolve; });

worker.onmessage = (event) => {
  const message = event.data;
  switch (message.type) {
    case 'host':
      Act(message.decision);
      break;
    case 'plays-on':
      PlayOn();
      break;
    case 'ready':
      presenting = message.presenting;
      rate = message.rate;
      MapShow(message.map);
      rateKnown();
      if (message.bitmaps) {
        screenContext = screen.getContext('bitmaprenderer');
      } else {
        screenContext = screen.getContext('2d', {alpha: false});
        pictureContext = picture.getContext('2d', {alpha: false});
      }
      Layout();
      statusLine.textContent = 'Ready.';
      test.readyMs = performance.now();  // since the page began loading
      break;
    case 'failed':
      statusLine.textContent = 'The presentation could not be loaded: ' + message.message;
      break;
    case 'bad-start': {
      // Told on the start screen, and over the picture when the show is already on.
      const shown = JSON.stringify(message.startAt) + (message.cut ? '\u2026 (too long)' : '');
      notice.textContent = `The address asks to start at ${shown}, which is not a moment of ` +
                           'the show (a time such as 150, 2:30 or 2m30s, a song position such ' +
                           'as order:8:0, or scene:1 to scene:9): the show starts from the ' +
                           'beginning.';
      notice.hidden = false;
      if (startScreen.hidden) Say('no such moment: from the start');
      if (testing) test.notice = notice.textContent;
      break;
    }
    case 'run':
      show.epoch = message.epoch;
      for (const p of show.queue) if (p.bitmap) p.bitmap.close();
      show.queue = [];
      show.ended = false;
      if (clock) clock.NewRun();
      break;
    case 'picture':
      if (message.epoch === show.epoch) {
        show.queue.push(message);
        Prune();
      } else if (message.bitmap) {
        message.bitmap.close();
      }
      break;
    case 'end':
      if (message.epoch === show.epoch) show.ended = true;
      break;
    case 'looped':
      Say('from the start');
      break;
    case 'stepped':
      // Still paused, on the same run: the clock counts the step's frames as heard.
      if (message.epoch !== show.epoch || !paused || !clock) break;
      clock.StepTo(message.frame);
      Say('one refresh on: ' + ClockText(message.timeMs, true), true);
      if (testing) test.steppedTo = message;
      break;
  }
};
worker.postMessage({type: 'start', startAt: params.get('start-at') || '0', mark,
                    loop: params.has('loop')});

// ---- Clocks: how much of the stream has been heard ------------------------------------------

// The worklet's count of frames played, carried on between its reports by the context's clock of
// what is being heard (which takes the output's latency into account).
class SoundClock {
  constructor(context) {
    this.context = context;
    this.NewRun();
  }
  NewRun() {
    this.frames = 0;
    this.at = null;
  }
  Report(message) {
    if (message.epoch !== show.epoch) return;
    this.frames = message.frames;
    this.at = message.at;
    if (testing) test.audio = message;
  }
  Heard() {
    if (this.at === null) return paused ? 0 : -1;  // paused, a new run still shows its start
    if (paused) return this.frames;  // the worklet says where it holds as the pause begins
    const {contextTime, performanceTime} = this.context.getOutputTimestamp();
    const now = (contextTime + (performance.now() - performanceTime) / 1000) * rate;
    // No further than the worklet can have gone since it last said (it says when it runs short).
    return this.frames + Math.max(-rate, Math.min(now - this.at, 2 * 4096));
  }
  Pause(on) {
    sound.node.port.postMessage({type: 'pause', paused: on});
  }
  // Paused: the worklet drops the frames up to `frames` unplayed, and reports it has played them.
  StepTo(frames) {
    sound.node.port.postMessage({type: 'step', epoch: show.epoch, frames});
  }
}

// Without sound: the page's own clock, which also tells the worker how far the show may run.
class PageClock {
  constructor() {
    this.NewRun();
    setInterval(() => {
      worker.postMessage({type: 'played', epoch: show.epoch, frames: Math.floor(this.Heard())});
    }, 10);
  }
  NewRun() {
    this.base = performance.now();
    this.held = paused ? 0 : null;  // the frames heard while paused
  }
  Heard() {
    return this.held !== null ? this.held : (performance.now() - this.base) * rate / 1000;
  }
  Pause(on) {
    if (on && this.held === null) {
      this.held = this.Heard();
    } else if (!on && this.held !== null) {
      this.base = performance.now() - this.held * 1000 / rate;
      this.held = null;
    }
  }
  StepTo(frames) {
    if (this.held !== null && frames > this.held) this.held = frames;
  }
}

function Timeout(ms) {
  return new Promise((resolve, reject) => setTimeout(() => reject(new Error('timed out')), ms));
}

// Browsers let sound start only from a click or a key: this runs in its handler.
async function Start() {
  show.started = true;
  show.startedAt = performance.now();
  startScreen.hidden = true;
  Layout();
  let context = null;
  await rateSaid;  // a click before the show has loaded waits for it; the click still counts
  try {
    context = new AudioContext({sampleRate: rate, latencyHint: 'interactive'});
    const resumed = context.resume();
    await Promise.race([context.audioWorklet.addModule('audio.js'), Timeout(2000)]);
    const node = new AudioWorkletNode(context, 'quorvint-audio', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: {test: testing},
    });
    const gain = context.createGain();
    node.connect(gain).connect(context.destination);
    const channel = new MessageChannel();
    node.port.postMessage({type: 'worker-port', port: channel.port1}, [channel.port1]);
    worker.postMessage({type: 'audio-port', port: channel.port2}, [channel.port2]);
    await Promise.race([resumed, Timeout(1000)]);
    if (context.state !== 'running') throw new Error('the sound did not start');
    sound = {context, node, gain};
    clock = new SoundClock(context);
    node.port.onmessage = (e) => clock.Report(e.data);
    SetGain();
    if (paused) clock.Pause(true);
  } catch (error) {
    if (context) context.close();
    sound = null;
    worker.postMessage({type: 'silent'});
    clock = new PageClock();
    Say('no sound: the browser did not start it, so the show plays silently');
  }
  if (testing) test.clock = sound ? 'sound' : 'page';
}

// ---- Drawing --------------------------------------------------------------------------------

// The frame: a 4:3 picture and its thin border, as large as the window allows; the canvas holds
// whole multiples of the picture's pixels, which the browser smooths down to the frame's size.
let scales = null;
function Layout() {
  const across = 1 + 2 * presenting.borderPixels / 320, down = 1 + 2 * presenting.borderPixels / 200;
  const width = Math.min(innerWidth / across, innerHeight * 4 / 3 / down);
  const height = width * 3 / 4;
  stage.style.width = `${width * across}px`;
  stage.style.height = `${height * down}px`;
  stage.style.padding = `${height * presenting.borderPixels / 200}px ${width * presenting.borderPixels / 320}px`;
  const ratio = devicePixelRatio || 1;
  const whole = (size, pixels) => Math.max(1, Math.round(size * ratio / pixels));
  const next = {graphics: [whole(width, 320), whole(height, 200)],
                text: [whole(width, 640), whole(height, 400)]};
  if (JSON.stringify(next) === JSON.stringify(scales)) return;
  scales = next;
  worker.postMessage({type: 'layout', scales});
  if (pictureContext && show.drawn) Draw(show.drawn);
}
addEventListener('resize', Layout);

function Draw(p) {
  if (show.drawn && show.drawn !== p && show.drawn.bitmap) show.drawn.bitmap.close();
  if (p.bitmap) {
    if (screen.width !== p.bitmap.width || screen.height !== p.bitmap.height) {
      screen.width = p.bitmap.width;
      screen.height = p.bitmap.height;
    }
    screenContext.transferFromImageBitmap(p.bitmap);
  } else if (pictureContext) {
    if (picture.width !== p.width || picture.height !== p.height) {
      picture.width = p.width;
      picture.height = p.height;
    }
    const [across, down] = p.width === 320 ? scales.graphics : scales.text;
    if (screen.width !== p.width * across || screen.height !== p.height * down) {
      screen.width = p.width * across;
      screen.height = p.height * down;
    }
    pictureContext.putImageData(new ImageData(new Uint8ClampedArray(p.rgba), p.width, p.height),
                                0, 0);
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(picture, 0, 0, screen.width, screen.height);
  }
  if (p.border !== show.border) {
    show.border = p.border;
    stage.style.backgroundColor = '#' + p.border.toString(16).padStart(6, '0');
  }
  show.drawn = p;
  ShowTime();
  if (p.epoch === backEpoch) {
    backLandedAt = performance.now();
    backEpoch = -1;
  }
  if (testing) {
    test.scene = p.scene;
    test.index = p.index;
    test.timeMs = p.timeMs;
    test.epoch = p.epoch;
    ++test.pictures;
    if (test.firstPictureMs === null) test.firstPictureMs = performance.now() - show.startedAt;
  }
}

// The screen read back at the picture's own size (each pixel from the centre of its block).
function ScreenPicture() {
  const w = show.drawn.width, h = show.drawn.height;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.drawImage(screen, 0, 0, w, h);
  return canvas;
}

// For tests: the screen canvas read back at the centre of each picture pixel, as base64 RGBA.
function Snap() {
  const w = show.drawn.width, h = show.drawn.height;
  const whole = document.createElement('canvas');
  whole.width = screen.width;
  whole.height = screen.height;
  const context = whole.getContext('2d');
  context.drawImage(screen, 0, 0);
  const all = context.getImageData(0, 0, whole.width, whole.height).data;
  const across = whole.width / w, down = whole.height / h;
  const rgba = new Uint8Array(4 * w * h);
  for (let y = 0; y < h; ++y) {
    const row = Math.floor((y + 0.5) * down) * whole.width;
    for (let x = 0; x < w; ++x) {
      const at = 4 * (row + Math.floor((x + 0.5) * across));
      rgba.set(all.subarray(at, at + 4), 4 * (y * w + x));
    }
  }
  let text = '';
  for (let i = 0; i < rgba.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
  }
  return {index: show.drawn.index, width: w, height: h, rgba: btoa(text)};
}

// Pictures a later heard one has overtaken go at once, so that a page drawing no animation frames
// (a hidden tab) keeps no more than the worker's lead of them.
function Prune() {
  if (!clock) return;
  const heard = clock.Heard();
  while (show.queue.length > 1 && show.queue[1].frame <= heard && show.queue[0].index !== mark) {
    const overtaken = show.queue.shift();
    if (overtaken.bitmap) overtaken.bitmap.close();
  }
}

function OnAnimationFrame() {
  requestAnimationFrame(OnAnimationFrame);
  if (!clock) return;
  const heard = clock.Heard();
  let next = null;
  while (show.queue.length && show.queue[0].frame <= heard) {
    if (next && next.bitmap) next.bitmap.close();  // overtaken before it was shown
    next = show.queue.shift();
    if (testing && next.index === mark) {
      Draw(next);
      test.snaps.mark = Snap();
      next = null;
    }
  }
  if (next) Draw(next);
  if (testing && show.ended && !show.queue.length && !test.ended && show.drawn) {
    test.ended = true;
    test.snaps.end = Snap();
  }
}
requestAnimationFrame(OnAnimationFrame);

// ---- Messages, sound, keys ------------------------------------------------------------------

// A message over the picture, in the corner the window shows its own in; a kept one ("paused")
// stays on, faintly, once its time is up, until the next message.
let messageTimer = 0;
function Say(text, keep = false) {
  osd.textContent = text;
  osd.classList.add('shown');
  osd.classList.toggle('kept', keep);
  clearTimeout(messageTimer);
  messageTimer = setTimeout(() => osd.classList.remove('shown'), presenting.messageMs);
}

// The volume and mute the page played with last, kept in the browser's local storage.
function KeepSettings() {
  try {
    localStorage.setItem('quorvint-settings', JSON.stringify({volume, muted}));
  } catch (error) {
    // Storage refused (a private window): the settings are for this visit only.
  }
}
try {
  const kept = JSON.parse(localStorage.getItem('quorvint-settings') || '{}');
  if (Number.isInteger(kept.volume) && kept.volume >= 0 && kept.volume <= 100) volume = kept.volume;
  if (typeof kept.muted === 'boolean') muted = kept.muted;
} catch (error) {
  // Nothing kept, or not readable: the defaults.
}

// The control bar: its buttons ask the core for the same decisions as the host keys, so a phone
// (no keyboard) can pause, seek, set the sound and end the show.
const bar = $('bar');
let barTimer = 0;
function ShowBar() {
  if (!show.started) return;
  bar.classList.add('shown');
  clearTimeout(barTimer);
  barTimer = setTimeout(() => (dragMs === null ? bar.classList.remove('shown') : ShowBar()), 2000);
}
addEventListener('pointermove', ShowBar);
addEventListener('pointerdown', ShowBar);
for (const button of bar.querySelectorAll('button')) {
  button.addEventListener('click', (e) => {
    e.stopPropagation();
    ShowBar();
    // Full screen needs the click itself: the browser refuses it once the click has passed.
    if (button.dataset.action === 'fullscreen') {
      Act({action: 'fullscreen'});
      return;
    }
    worker.postMessage({type: 'action', action: button.dataset.action, view: View()});
  });
}

// The bar's time and seek bar: the time of the picture on screen (or of a seek being dragged)
// and the show's length, from the core's map of the show; the scenes' starts marked. A click or
// a drag (a finger too) seeks to a time: the run goes there as ?start-at= does, so it lands on
// the refresh a run from the start shows at that time.
const timeText = $('time');
const seekBar = $('seek');
let showMap = {known: false};
let dragMs = null;  // a seek being dragged: where it would go

// "4:05", or to the millisecond "4:05.123" (which tells one refresh from the next).
function ClockText(ms, exact = false) {
  const seconds = Math.floor(ms / 1000);
  const text = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  return exact ? `${text}.${String(Math.floor(ms) % 1000).padStart(3, '0')}` : text;
}

function MapShow(map) {
  showMap = map;
  if (!map.known) return;
  for (let scene = 2; scene <= map.sceneMs.length; ++scene) {
    if (!map.sceneMs[scene - 1]) continue;
    const mark = document.createElement('div');
    mark.className = 'mark';
    mark.title = `scene ${scene}`;
    mark.style.left = `${100 * map.sceneMs[scene - 1] / map.endMs}%`;
    seekBar.appendChild(mark);
  }
  ShowTime();
}

function ShowTime() {
  const at = dragMs !== null ? dragMs : show.drawn ? show.drawn.timeMs : 0;
  timeText.textContent = `${ClockText(at)} / ${showMap.known ? ClockText(showMap.endMs) : '?'}`;
  const part = showMap.known ? Math.min(1, at / showMap.endMs) : 0;
  $('played').style.width = `${100 * part}%`;
  $('knob').style.left = `${100 * part}%`;
}

// The show time at the pointer's place on the seek bar, clamped to the show.
function SeekMs(e) {
  const r = seekBar.getBoundingClientRect();
  return showMap.endMs * Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
}

seekBar.addEventListener('pointerdown', (e) => {
  e.stopPropagation();
  ShowBar();
  if (!showMap.known || !show.started) return;
  seekBar.setPointerCapture(e.pointerId);
  dragMs = SeekMs(e);
  ShowTime();
});
seekBar.addEventListener('pointermove', (e) => {
  if (dragMs === null) return;
  dragMs = SeekMs(e);
  ShowTime();
});
seekBar.addEventListener('pointerup', (e) => {
  if (dragMs === null) return;
  const ms = SeekMs(e);
  dragMs = null;
  // Whole microseconds, as a time is written for ?start-at=.
  const startAt = (ms / 1000).toFixed(6);
  if (testing) test.soughtAt = startAt;
  Seek(startAt, 'to ' + ClockText(ms));
  ShowTime();
});
seekBar.addEventListener('pointercancel', () => {
  dragMs = null;
  ShowTime();
});

function SetGain() {
  // The window's steps of loudness: amplitude to the power 0.6 (50 % is 10 dB down).
  if (sound) sound.gain.gain.value = muted ? 0 : Math.pow(volume / 100, 1 / 0.6);
}

function Seek(startAt, message) {
  backTo = 0;
  backEpoch = -1;
  for (const p of show.queue) if (p.bitmap) p.bitmap.close();
  show.queue = [];
  worker.postMessage({type: 'seek', startAt});
  Say(message);
}

function Screenshot() {
  if (!show.drawn) return;
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const name = `quorvint-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
               `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.png`;
  ScreenPicture().toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    Say('screenshot ' + name);
  }, 'image/png');
}

// The last scene-back, while nothing else has been sought since: the scene it went to, the run
// it starts (until its first picture is drawn), when that picture was drawn.
let backTo = 0, backLandedAt = -Infinity, backEpoch = -1;

// What the page shows, for the core's decisions.
function View() {
  return {scene: show.drawn ? show.drawn.scene : 0, closingText: show.ended, paused,
          sound: !!sound, muted, volume, backTo, backPending: backEpoch >= show.epoch,
          backShownAgoMs: performance.now() - backLandedAt};
}

// A paused page plays on: a key the show takes (or the end) reaches it as it would unpaused.
function PlayOn() {
  if (!paused) return;
  paused = false;
  bar.classList.remove('paused');
  if (clock) clock.Pause(false);
  Say('');
}

// Carries out what the core decided for a host action.
function Act(d) {
  switch (d.action) {
    case 'fullscreen':
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        document.documentElement.requestFullscreen().catch(() => Say('no full screen here'));
      }
      return;
    case 'screenshot':
      Screenshot();
      return;
    case 'quit':  // a page closes no window: the show ends as Esc ends it, paused or not
      PlayOn();
      worker.postMessage({type: 'key', usage: 0x29, pressed: true, ctrl: false, alt: false});
      worker.postMessage({type: 'key', usage: 0x29, pressed: false, ctrl: false, alt: false});
      return;
    case 'pause':
      paused = d.paused;
      if (clock) clock.Pause(paused);
      if (d.message) Say(d.message, paused);
      bar.classList.toggle('paused', paused);
      return;
    case 'step':  // the worker says where the next refresh is; 'stepped' goes there
      if (clock) worker.postMessage({type: 'step', epoch: show.epoch, heard: clock.Heard()});
      return;
    case 'next-scene':
    case 'scene-back':
    case 'restart':
      Seek(d.action === 'restart' ? '0' : 'scene:' + d.scene, d.message);
      if (d.action === 'scene-back') {
        backTo = d.scene;
        backEpoch = show.epoch + 1;  // the run this seek starts
      }
      return;
    case 'mute':
    case 'volume-down':
    case 'volume-up':
      volume = d.volume;
      muted = d.muted;
      SetGain();
      KeepSettings();
      break;
  }
  if (d.message) Say(d.message);
}

// A key of a PC keyboard goes to the core, which hands the show its keys and decides the host
// keys; the browser does nothing with it.
function Key(e, pressed) {
  const usage = kUsages[e.code];
  if (usage === undefined) return;
  e.preventDefault();
  worker.postMessage({type: 'key', usage, pressed, ctrl: e.ctrlKey, alt: e.altKey, view: View()});
}

addEventListener('keydown', (e) => {
  if (!show.started) {
    if (['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
         'MetaLeft', 'MetaRight'].includes(e.code)) {
      return;
    }
    e.preventDefault();
    Start();
    return;
  }
  Key(e, true);
});
addEventListener('keyup', (e) => Key(e, false));
// The show would otherwise never see these keys' release.
addEventListener('blur', () => worker.postMessage({type: 'release-keys'}));
startScreen.addEventListener('click', () => {
  if (!show.started) Start();
});
