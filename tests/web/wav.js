// Reads the recorder's audio.wav for the web tests: the bytes of its data chunk (16-bit PCM).
'use strict';
const fs = require('fs');

function WavData(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

module.exports = {WavData};
