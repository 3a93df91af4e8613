// The three built-in image records of the intro walk: one 55x55 figure in three walking poses,
// stored back to back as complete records (header, palette, pixels) and used in place.
#pragma once

#include <array>
#include <cstdint>

#include "assets/ResourceLayout.h"

constexpr uint32_t kSpriteSide = 55;
constexpr uint32_t kSpritePixels = kSpriteSide * kSpriteSide;                 // 3025
constexpr uint32_t kSpriteRecordBytes = kRecordPixelsOffset + kSpritePixels;  // 3803
constexpr int kSpriteFrameCount = 3;
constexpr uint32_t kSpriteRecordsBytes = kSpriteFrameCount * kSpriteRecordBytes;  // 11409

// SpriteFrame 1, 2 and 3, in this order, 3803 bytes each.
extern const std::array<uint8_t, kSpriteRecordsBytes> SpriteFrames;

// The record of SpriteFrame n (1 to 3); its palette lies at +10, its pixels at +778.
inline const uint8_t* SpriteFrame(int n) {
  return SpriteFrames.data() + (n - 1) * kSpriteRecordBytes;
}
