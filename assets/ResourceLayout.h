// The layout of quorvint.dat and of the image record, in one place. The file has no directory: ten
// entries lie end to end at fixed offsets, and the scenes seek to these numbers. An image record is
// a 10-byte header ("RIX3", width, height, palette type 0xAF, storage type 0x00), a 768-byte
// palette of 6-bit components and the pixels, row by row.
#pragma once

#include <cstdint>

// ---- The image record ----
constexpr uint32_t kRecordHeaderBytes = 10;
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kRecordPaletteOffset = kRecordHeaderBytes;                 // 10
constexpr uint32_t kRecordPixelsOffset = kRecordHeaderBytes + kPaletteBytes;  // 778
constexpr uint8_t kPaletteType256 = 0xAF;
constexpr uint8_t kStorageUncompressed = 0x00;

constexpr uint32_t kPictureWidth = 320, kPictureHeight = 200;
constexpr uint32_t kPicturePixels = kPictureWidth * kPictureHeight;  // 64000
constexpr uint32_t kTextureSide = 256;
constexpr uint32_t kTexturePixels = kTextureSide * kTextureSide;                // 65536
constexpr uint32_t kPictureRecordBytes = kRecordPixelsOffset + kPicturePixels;  // 64778
constexpr uint32_t kTextureRecordBytes = kRecordPixelsOffset + kTexturePixels;  // 66314

// ---- quorvint.dat: where each entry begins (a record's header, or a raw table's first byte) ----
constexpr uint32_t kWordMapTableOffset = 0;
constexpr uint32_t kWordMapTableBytes = 128000;
constexpr uint32_t kFirstTextureOffset = 128000;
constexpr uint32_t kWarpWindowPictureOffset = 194314;
constexpr uint32_t kSecondTextureOffset = 259092;
constexpr uint32_t kOpeningPictureOffset = 325406;
constexpr uint32_t kOpeningWarpPictureOffset = 390184;
constexpr uint32_t kTunnelPlanesOffset = 454962;
constexpr uint32_t kTunnelPlaneBytes = 64000;  // the U plane, then the V plane
constexpr uint32_t kFlipScenePictureOffset = 582962;
constexpr uint32_t kFinalePictureOffset = 647740;
constexpr uint32_t kSecondWarpPictureOffset = 712518;
constexpr uint32_t kResourceFileBytes = 777296;

// Where the scenes seek: a record's palette lies 10 bytes into it.
constexpr uint32_t PaletteOf(uint32_t record_offset) {
  return record_offset + kRecordPaletteOffset;
}

static_assert(kFirstTextureOffset == kWordMapTableOffset + kWordMapTableBytes);
static_assert(kWarpWindowPictureOffset == kFirstTextureOffset + kTextureRecordBytes);
static_assert(kSecondTextureOffset == kWarpWindowPictureOffset + kPictureRecordBytes);
static_assert(kOpeningPictureOffset == kSecondTextureOffset + kTextureRecordBytes);
static_assert(kOpeningWarpPictureOffset == kOpeningPictureOffset + kPictureRecordBytes);
static_assert(kTunnelPlanesOffset == kOpeningWarpPictureOffset + kPictureRecordBytes);
static_assert(kFlipScenePictureOffset == kTunnelPlanesOffset + 2 * kTunnelPlaneBytes);
static_assert(kFinalePictureOffset == kFlipScenePictureOffset + kPictureRecordBytes);
static_assert(kSecondWarpPictureOffset == kFinalePictureOffset + kPictureRecordBytes);
static_assert(kResourceFileBytes == kSecondWarpPictureOffset + kPictureRecordBytes);
