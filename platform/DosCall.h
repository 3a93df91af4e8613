// What the services share about calling DOS and the BIOS: the interrupt numbers, the handle that
// names no file, the size of the read staging buffer, and how a linear address below 1 MB becomes
// the DS:DX pair a call takes.
#pragma once

#include <cstdint>

#include "machine/Api.h"

constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kVideoInterrupt = 0x10;

// ReadFile's staging area below 1 MB, for destinations DOS cannot reach.
constexpr uint32_t kBounceBufferBytes = 4096;

// DOS never hands out this handle, so every call on it fails.
constexpr uint16_t kNoHandle = 0xFFFF;

// Points DS:DX at `linear` (below 1 MB) with the smallest offset, so that up to 65520 bytes from
// there lie within the segment.
inline void PointDsDx(RealModeRegisters& registers, uint32_t linear) {
  registers.ds = static_cast<uint16_t>(linear >> 4);
  registers.dx = static_cast<uint16_t>(linear & 0xF);
}
