// Where things live in the machine's linear memory, from the bottom up:
//
//   0x00000  real-mode interrupt vector table (256 segment:offset pairs)
//   0x00400  BIOS data area (video mode 0x449, cursor 0x450, tick count 0x46C, key ring 0x41A)
//   0x00600  real-mode callback stubs (RealModeCallback), 16 bytes each
//   0x01000  DOS environment block ("NAME=value\0...\0\0", then 1 and the program's name)
//   0x0F000  program segment prefix (its word at 0x2C is the environment's segment)
//   0x10000  program image (PlaceStatic), 128 KB
//   0x30000  low pool, MachineConfig::low_pool_bytes, up to 0xA0000 at most
//   0xA0000  VGA graphics window (the 64000-byte screen in mode 0x13)
//   0xB8000  text memory (80x25 character/attribute pairs)
//   0xF0000  BIOS ROM (the BIOS's own interrupt entry points)
//   0x110000 high pool, MachineConfig::high_pool_bytes (the first 64 KB above 1 MB stay unused)
#pragma once

#include <cstdint>

namespace machine {

constexpr uint32_t kBiosDataAddress = 0x400;
constexpr uint32_t kCallbackAddress = 0x600;
constexpr uint32_t kCallbackStubBytes = 16;
constexpr uint32_t kCallbackCount = (0x1000 - kCallbackAddress) / kCallbackStubBytes;
constexpr uint32_t kEnvironmentAddress = 0x1000;
constexpr uint32_t kEnvironmentLimit = 0xF000;
constexpr uint32_t kPspAddress = 0xF000;
constexpr uint32_t kImageAddress = 0x10000;
constexpr uint32_t kImageLimit = 0x30000;
constexpr uint32_t kLowPoolAddress = 0x30000;
constexpr uint32_t kLowPoolLimit = 0xA0000;
constexpr uint32_t kTextAddress = 0xB8000;
constexpr uint32_t kBiosRomAddress = 0xF0000;
constexpr uint32_t kHighPoolAddress = 0x110000;

constexpr uint32_t kTextColumns = 80;
constexpr uint32_t kTextRows = 25;

// BIOS data area fields (linear addresses).
constexpr uint32_t kBdaKeyHead = 0x41A;      // word: offset from 0x400 of the oldest key
constexpr uint32_t kBdaKeyTail = 0x41C;      // word: offset from 0x400 of the next free slot
constexpr uint32_t kBdaKeyRingStart = 0x1E;  // the ring: words at 0x41E to 0x43D
constexpr uint32_t kBdaKeyRingEnd = 0x3E;
constexpr uint32_t kBdaVideoMode = 0x449;
constexpr uint32_t kBdaColumns = 0x44A;  // word
constexpr uint32_t kBdaCursor = 0x450;   // page 0: column, then row
constexpr uint32_t kBdaTicks = 0x46C;    // dword, timer ticks since midnight
constexpr uint32_t kBdaMidnight = 0x470;

// The BIOS's own entry point for interrupt vector v: F000:FF00+v (an IRET lies there).
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kBiosVectorOffset = 0xFF00;
constexpr uint32_t BiosVector(uint8_t vector) {
  return (uint32_t{kBiosSegment} << 16) | (kBiosVectorOffset + vector);
}

}  // namespace machine
