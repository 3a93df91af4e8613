// The page's worker: runs the show's host (quorvint-core) and hands its pictures to the page and
// its sound to the audio worklet. The run may go only as far as the sound played allows: what the
// worklet reports played (or, without sound, the page's clock) plus a lead, so the worklet always
// has sound to play while the page's main thread is busy, and the page can show each picture when
// its sound is heard.
//
// From the page: {type: 'start', startAt, mark}, {type: 'audio-port', port} (the worklet's
// channel), {type: 'silent'} (no worklet: the page's clock), {type: 'played', epoch, frames}
// (that clock), {type: 'key', usage, pressed, ctrl, alt, view} (a key by its USB usage, and what
// the page shows), {type: 'action', action, view} (a host action by name, asked otherwise),
// {type: 'release-keys'}, {type: 'seek', startAt}, {type: 'layout', scales}, {type: 'step',
// epoch, heard} (paused: where one refresh on from the frames heard is).
// To the page: {type: 'ready', bitmaps, rate, presenting, map} (rate: the sound's frames a
// second; presenting: the border and the messages' time; map: where the scenes start and how long
// the show is, in milliseconds of show time, for the seek bar), {type: 'host', decision} (what a host action
// decided), {type: 'plays-on'} (a key the show takes came while paused: the page plays on), {type: 'stepped', epoch, frame, index, timeMs} (the refresh a step goes to: its
// stream frame, which the page counts as heard without playing it), {type: 'run', epoch}, {type: 'picture', ..., bitmap or rgba}, {type: 'end', epoch,
// code}, {type: 'failed', message}, {type: 'bad-start', startAt, cut} (no such moment, or a text
// too long: cut; the run starts from the beginning). To the
// worklet: {type: 'stream', epoch}, {type: 'audio', epoch, samples}, {type: 'end', epoch}; from
// it {type: 'played', epoch, frames}.
'use strict';
importScripts('quorvint-core.js');

// Longer than any moment's name; the host takes the text on its stack, so a longer one (an
// address may carry megabytes) is refused before it gets there.
const kMaxStartAt = 64;
const kLoopFlag = 8;    // quorvint_run's: end the run once the finale has played its hold
const kLoopExit = 254;  // the run so ended
let loop = false;       // the page's ?loop
const kDataFiles = ['quorvint.dat', 'quorvint.s3m', 'dravok.s3m'];

let core = null;
// The whole multiples the page shows pictures at ({graphics: [across, down], text: [...]}), when
// this browser blows pictures up in workers; else pictures go to the page as RGBA.
let scales = null;
let posting = Promise.resolve();
let epoch = 0;
let nextStart = null;  // where the next run starts, when one is asked for
let running = false;
let gateOpened = null;
let audioPort = null;
let silent = false;
const heldAudio = [];  // the stream's messages before the worklet is there

function OpenGate() {
  if (gateOpened) {
    const open = gateOpened;
    gateOpened = null;
    open();
  }
}

function ToWorklet(message, transfer) {
  if (silent) return;
  if (audioPort) {
    audioPort.postMessage(message, transfer || []);
  } else {
    heldAudio.push([message, transfer || []]);
  }
}

// How far the show may run ahead of what is heard: 100 ms of its sound.
function LeadFrames() {
  return Math.floor(core._quorvint_audio_rate() / 10);
}

function Played(message) {
  if (message.epoch !== epoch) return;
  core._quorvint_allow(message.frames + LeadFrames());
  OpenGate();
}

// The newest picture made, kept to be blown up again when the layout changes.
let last = null;

function BlowUp(picture, image) {
  const [across, down] = image.width === 320 ? scales.graphics : scales.text;
  const made = createImageBitmap(image, {resizeWidth: image.width * across,
                                         resizeHeight: image.height * down,
                                         resizeQuality: 'pixelated'});
  posting = posting.then(() => made).then((bitmap) => {
    picture.bitmap = bitmap;
    postMessage(picture, [bitmap]);
  });
}

async function CanBlowUp() {
  try {
    const bitmap = await createImageBitmap(new ImageData(1, 1),
                                           {resizeWidth: 2, resizeHeight: 2, resizeQuality: 'pixelated'});
    bitmap.close();
    scales = {graphics: [1, 1], text: [1, 1]};
    return true;
  } catch (error) {
    return false;
  }
}

async function RunShows() {
  running = true;
  while (nextStart !== null) {
    const startAt = nextStart;
    nextStart = null;
    if (startAt.length > kMaxStartAt ||
        !core.ccall('quorvint_start_at', 'number', ['string'], [startAt])) {
      postMessage({type: 'bad-start', startAt: startAt.slice(0, kMaxStartAt),
                   cut: startAt.length > kMaxStartAt});
      core.ccall('quorvint_start_at', 'number', ['string'], ['0']);
    }
    ++epoch;
    heldAudio.length = 0;
    ToWorklet({type: 'stream', epoch});
    postMessage({type: 'run', epoch});
    core._quorvint_allow(LeadFrames());
    const flags = loop ? kLoopFlag : 0;
    const code = await core.ccall('quorvint_run', 'number', ['number'], [flags], {async: true});
    if (code === 255 && nextStart !== null) continue;  // replaced by the next run
    if (code === kLoopExit && nextStart === null) {  // ?loop: the show again from the start
      nextStart = '0';
      postMessage({type: 'looped'});
      continue;
    }
    ToWorklet({type: 'end', epoch});
    postMessage({type: 'end', epoch, code});
  }
  running = false;
}

// The host actions' numbers by name ("pause", "next-scene", ...), from the core.
const actions = new Map();

// What a host action (its number) decides in the page's view: the core's own decision, as the
// window's. Called directly: ccall would take a call made while a run waits for one that waits.
function Decide(action, v) {
  return JSON.parse(core.UTF8ToString(core._quorvint_decide(
      action, v.scene, v.closingText, v.paused, v.sound, v.muted, v.volume, v.backTo,
      v.backPending, v.backShownAgoMs)));
}

function Seek(startAt) {
  nextStart = startAt;
  if (running) {
    core._quorvint_stop();
    OpenGate();
  } else {
    RunShows();
  }
}

const files = Promise.all([...kDataFiles, 'text-cells.bin'].map(async (name) => {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  return [name, new Uint8Array(await response.arrayBuffer())];
}));
// The show's map as the build wrote it beside the data; without it (or for other data) the core
// surveys the show before it is ready.
const showMaps = fetch('show-maps').then(async (response) => response.ok ?
    new Uint8Array(await response.arrayBuffer()) : null).catch(() => null);

const loaded = QuorvintCore({
  onPicture: (index, frame, timeMs, scene, width, height, pointer, border) => {
    const rgba = core.HEAPU8.slice(pointer, pointer + 4 * width * height);
    const picture = {type: 'picture', epoch, index, frame, timeMs, scene, width, height, border};
    if (!scales) {
      picture.rgba = rgba.buffer;
      postMessage(picture, [rgba.buffer]);
      return;
    }
    // Blown up here by whole pixels, so the page's main thread only shows it; in order.
    last = {picture, image: new ImageData(new Uint8ClampedArray(rgba.buffer), width, height)};
    BlowUp(last.picture, last.image);
  },
  onAudio: (first, pointer, count) => {
    const samples = core.HEAP16.slice(pointer >> 1, (pointer >> 1) + 2 * count);
    ToWorklet({type: 'audio', epoch, samples}, [samples.buffer]);
  },
  onConsole: () => {},  // the closing text is on the text screen
  onTrace: () => {},
  waitGate: () => new Promise((resolve) => { gateOpened = resolve; }),
}).then(async (module) => {
  core = module;
  core.FS.mkdir('/data');
  core.FS.mkdir('/web');
  for (const [name, bytes] of await files) {
    core.FS.writeFile((kDataFiles.includes(name) ? '/data/' : '/web/') + name, bytes);
  }
  const maps = await showMaps;
  if (maps) core.FS.writeFile('/data/show-maps', maps);
  for (let a = 0, name; (name = core._quorvint_action_name(a)) !== 0; ++a) {
    actions.set(core.UTF8ToString(name), a);
  }
  // The show's map: from the maps file, else by an unseen run before the first one (the core runs
  // one machine at a time).
  const map = JSON.parse(core.UTF8ToString(core._quorvint_show_map()));
  postMessage({type: 'ready', bitmaps: await CanBlowUp(), rate: core._quorvint_audio_rate(),
               presenting: JSON.parse(core.UTF8ToString(core._quorvint_presenting())), map});
}).catch((error) => postMessage({type: 'failed', message: String(error.message || error)}));

onmessage = async (event) => {
  const message = event.data;
  await loaded;
  if (!core) return;
  switch (message.type) {
    case 'start':
      if (message.mark !== undefined) core._quorvint_mark(message.mark);
      loop = !!message.loop;
      Seek(message.startAt);
      break;
    case 'seek':
      Seek(message.startAt);
      break;
    case 'audio-port':
      audioPort = message.port;
      audioPort.onmessage = (e) => Played(e.data);
      for (const [held, transfer] of heldAudio.splice(0)) audioPort.postMessage(held, transfer);
      break;
    case 'silent':
      silent = true;
      heldAudio.length = 0;
      break;
    case 'played':
      Played(message);
      break;
    case 'layout':
      if (!scales || JSON.stringify(scales) === JSON.stringify(message.scales)) break;
      scales = message.scales;
      // The newest picture again at the new size: a still one (a run that started at a scene
      // whose picture holds) may not change for a long time.
      if (last) BlowUp({...last.picture, remade: true}, last.image);
      break;
    case 'key': {
      // The show's keys go to the run; a host key's first press comes back decided.
      const action = core._quorvint_key_event(message.usage, message.pressed, message.ctrl,
                                              message.alt);
      if (action > 0) postMessage({type: 'host', decision: Decide(action, message.view)});
      if (action < 0 && message.view.paused) postMessage({type: 'plays-on'});
      break;
    }
    case 'action':
      if (actions.has(message.action)) {
        postMessage({type: 'host', decision: Decide(actions.get(message.action), message.view)});
      }
      break;
    case 'release-keys':
      core._quorvint_release_keys();
      break;
    case 'step': {
      if (message.epoch !== epoch) break;
      const to = JSON.parse(core.UTF8ToString(core._quorvint_refresh_after(message.heard)));
      if (to.frame !== undefined) postMessage({type: 'stepped', epoch, ...to});
      break;
    }
  }
};
