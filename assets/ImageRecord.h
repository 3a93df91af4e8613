// The 10-byte header of an image record, built and checked for the tools and tests that write and
// check resource files: "RIX3", width and height (little-endian), palette type 0xAF, storage type
// 0x00. The presentation itself never reads a header; its scenes seek past it to the palette.
#pragma once

#include <cstdint>
#include <cstring>

#include "assets/ResourceLayout.h"

// Bytes a record of width x height occupies: header, palette and pixels.
constexpr uint32_t ImageRecordBytes(uint16_t width, uint16_t height) {
  return kRecordPixelsOffset + uint32_t{width} * height;
}

// Writes the header of an uncompressed 256-colour record of width x height into out[0..9].
inline void WriteImageRecordHeader(uint8_t* out, uint16_t width, uint16_t height) {
  out[0] = 'R';
  out[1] = 'I';
  out[2] = 'X';
  out[3] = '3';
  out[4] = static_cast<uint8_t>(width & 0xFF);
  out[5] = static_cast<uint8_t>(width >> 8);
  out[6] = static_cast<uint8_t>(height & 0xFF);
  out[7] = static_cast<uint8_t>(height >> 8);
  out[8] = kPaletteType256;
  out[9] = kStorageUncompressed;
}

// True when the header at in[0..9] is exactly the one WriteImageRecordHeader writes for
// width x height.
inline bool IsImageRecordHeader(const uint8_t* in, uint16_t width, uint16_t height) {
  uint8_t expected[kRecordHeaderBytes];
  WriteImageRecordHeader(expected, width, height);
  return std::memcmp(in, expected, kRecordHeaderBytes) == 0;
}
