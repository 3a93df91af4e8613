// Reads the recorder's PNGs for the page's tests: 8-bit, non-interlaced, indexed (with PLTE) or
// RGB, into RGBA bytes.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

function ReadPng(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 1, 4) !== 'PNG') throw new Error(`${file} is not a PNG`);
  let width = 0, height = 0, type = 0, palette = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const size = bytes.readUInt32BE(at);
    const name = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + size);
    if (name === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || body[12] !== 0 || (type !== 2 && type !== 3)) {
        throw new Error(`${file}: only 8-bit indexed or RGB PNGs without interlace`);
      }
    } else if (name === 'PLTE') {
      palette = body;
    } else if (name === 'IDAT') {
      data.push(body);
    }
    at += 12 + size;
  }
  const channels = type === 3 ? 1 : 3;
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = value & 0xFF;
    }
  }
  const rgba = Buffer.alloc(4 * width * height);
  for (let p = 0; p < width * height; ++p) {
    const colour = type === 3 ? palette.subarray(3 * rows[p], 3 * rows[p] + 3)
                              : rows.subarray(3 * p, 3 * p + 3);
    rgba.set(colour, 4 * p);
    rgba[4 * p + 3] = 0xFF;
  }
  return {width, height, rgba};
}

module.exports = {ReadPng};
