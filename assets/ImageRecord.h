// The 10-byte header of an image record, built and read for the tools and tests that write and
// check resource files: "RIX3", width and height (little-endian), palette type 0xAF, storage type
// 0x00. The presentation itself never reads a header; its scenes seek past it to the palette.
#pragma once

#include <cstdint>

#include "assets/ResourceLayout.h"

struct ImageRecordHeader {
  uint16_t Width;
  uint16_t Height;
  uint8_t PaletteType;
  uint8_t StorageType;
};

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

// Reads the header at in[0..9] into `header`. False when the first four bytes are not "RIX3"
// (the other fields are read regardless).
inline bool ReadImageRecordHeader(const uint8_t* in, ImageRecordHeader& header) {
  header.Width = static_cast<uint16_t>(in[4] | (in[5] << 8));
  header.Height = static_cast<uint16_t>(in[6] | (in[7] << 8));
  header.PaletteType = in[8];
  header.StorageType = in[9];
  return in[0] == 'R' && in[1] == 'I' && in[2] == 'X' && in[3] == '3';
}

// True when the header at in[0..9] is exactly the one WriteImageRecordHeader writes for
// width x height.
inline bool IsImageRecordHeader(const uint8_t* in, uint16_t width, uint16_t height) {
  ImageRecordHeader header;
  return ReadImageRecordHeader(in, header) && header.Width == width && header.Height == height &&
         header.PaletteType == kPaletteType256 && header.StorageType == kStorageUncompressed;
}
