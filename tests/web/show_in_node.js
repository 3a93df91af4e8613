// The whole show run in node through the web page's host (quorvint-core), on the virtual clock
// with the gate always open and ended by Esc as the headless recorder ends it, compared with a
// native headless recording of the show (trace.txt, audio.wav, console.txt): the same trace line
// for every refresh, the same console text, and the same sound (the stream equals the WAV's
// samples; what the WAV has beyond it is silence).
//   node --no-experimental-fetch show_in_node.js CORE.js DATA_DIR WEB_DATA_DIR RECORDING
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const {WavData} = require('./wav.js');

const [corePath, dataDir, webDataDir, recording] = process.argv.slice(2);
if (!recording) {
  console.error('usage: show_in_node.js CORE.js DATA_DIR WEB_DATA_DIR RECORDING');
  process.exit(2);
}
const kTrace = 1, kEndAsHeadless = 2, kNoPictures = 4;

const trace = [];
const sound = [];
let soundFrames = 0;
let consoleText = '';
let core = null;

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function Compare(code) {
  const failures = [];
  const expected = fs.readFileSync(path.join(recording, 'trace.txt'), 'latin1').split(/(?<=\n)/);
  const differing = expected.findIndex((line, i) => trace[i] !== line);
  if (differing >= 0 || trace.length !== expected.length) {
    const i = differing >= 0 ? differing : Math.min(trace.length, expected.length);
    failures.push(`trace: ${trace.length} lines, native ${expected.length}; line ${i + 1}:\n` +
                  `  node:   ${(trace[i] || '(none)\n').trimEnd()}\n` +
                  `  native: ${(expected[i] || '(none)\n').trimEnd()}`);
  }
  const nativeConsole = fs.readFileSync(path.join(recording, 'console.txt'), 'latin1');
  if (consoleText !== nativeConsole) failures.push('console: the text differs from console.txt');
  const stream = Buffer.concat(sound);
  const wav = WavData(path.join(recording, 'audio.wav'));
  const head = wav.subarray(0, stream.length);
  if (stream.length > wav.length || sha256(stream) !== sha256(head)) {
    let frame = 0;
    while (4 * frame < stream.length && stream.readUInt32LE(4 * frame) === head.readUInt32LE(4 * frame)) {
      ++frame;
    }
    failures.push(`sound: ${soundFrames} frames, the WAV ${wav.length / 4}; first differing frame ${frame}`);
  } else if (wav.subarray(stream.length).some((byte) => byte !== 0)) {
    failures.push(`sound: the WAV goes on with more than silence after the stream's ${soundFrames} frames`);
  }
  if (code !== 0) failures.push(`exit code ${code}`);
  console.log(`show in node: ${trace.length} refreshes, ${soundFrames} frames of sound ` +
              `(sha256 ${sha256(stream).slice(0, 16)}), exit ${code}`);
  for (const failure of failures) console.error('FAILED ' + failure);
  return failures.length === 0;
}

require(path.resolve(corePath))({
  onTrace: (line) => trace.push(line),
  onAudio: (first, pointer, count) => {
    if (first !== soundFrames) throw new Error(`the stream jumps from ${soundFrames} to ${first}`);
    sound.push(Buffer.from(core.HEAPU8.slice(pointer, pointer + 4 * count)));
    soundFrames += count;
  },
  onConsole: (pointer, size) => {
    consoleText += Buffer.from(core.HEAPU8.subarray(pointer, pointer + size)).toString('latin1');
  },
  onPicture: () => { throw new Error('a picture in a run without pictures'); },
  waitGate: async () => { throw new Error('the gate closed on a run allowed everything'); },
}).then(async (module) => {
  core = module;
  core.FS.mkdir('/data');
  for (const name of ['quorvint.dat', 'quorvint.s3m', 'dravok.s3m']) {
    core.FS.writeFile('/data/' + name, fs.readFileSync(path.join(dataDir, name)));
  }
  core.FS.mkdir('/web');
  core.FS.writeFile('/web/text-cells.bin', fs.readFileSync(path.join(webDataDir, 'text-cells.bin')));
  core._quorvint_allow(Infinity);
  const code = await core.ccall('quorvint_run', 'number', ['number'],
                                [kTrace | kEndAsHeadless | kNoPictures], {async: true});
  // The page's map from the maps file the build wrote beside the data is the one the core's own
  // survey finds.
  const surveyed = JSON.parse(core.UTF8ToString(core._quorvint_show_map()));
  core.FS.writeFile('/data/show-maps', fs.readFileSync(path.join(dataDir, 'show-maps')));
  const kept = JSON.parse(core.UTF8ToString(core._quorvint_show_map()));
  const mapped = !surveyed.kept && surveyed.known && kept.kept &&
                 JSON.stringify({...kept, kept: 0}) === JSON.stringify({...surveyed, kept: 0});
  console.log(`show map: ${kept.kept ? 'kept' : 'not kept'}, ${JSON.stringify(kept.sceneMs)} ` +
              `to ${kept.endMs} ms` + (mapped ? '' : `; surveyed ${JSON.stringify(surveyed)}`));
  if (!mapped) console.error('FAILED the maps file beside the data has not the page\'s surveyed map');
  process.exitCode = Compare(code) && mapped ? 0 : 1;
});
