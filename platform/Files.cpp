// The single current file: open, seek, read and close through DOS, all on CurrentHandle. A read
// whose destination lies wholly below 1 MB goes straight to DOS in chunks of 65520 bytes (the most
// one segment holds from a paragraph boundary); any other read passes through BounceBuffer, 4096
// bytes at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "machine/Api.h"
#include "platform/DosCall.h"
#include "platform/Services.h"

constexpr uint32_t kDirectChunkBytes = 65520;

uint16_t CurrentHandle = kNoHandle;
uint8_t* BounceBuffer = nullptr;  // placed by PlaceServices

void OpenFile(const char* name, bool& failed) {
  failed = false;
  const uint32_t linear = LinearAddress(name);
  RealModeRegisters registers;
  if (linear < kConventionalTop) {
    registers.ax = 0x3D00;  // open an existing file, access mode 0: reading only
    PointDsDx(registers, linear);
    RealModeInterrupt(kDosInterrupt, registers);
  } else {
    registers.carry = true;  // DOS cannot see the name
  }
  if (registers.carry) {
    CurrentHandle = kNoHandle;
    failed = true;
    return;
  }
  // The file named before stays open: the handle is simply replaced.
  CurrentHandle = registers.ax;
}

uint32_t SeekFile(uint32_t position, uint8_t origin, bool& failed) {
  failed = false;
  RealModeRegisters registers;
  registers.ax = static_cast<uint16_t>(0x4200 | origin);
  registers.bx = CurrentHandle;
  registers.cx = static_cast<uint16_t>(position >> 16);
  registers.dx = static_cast<uint16_t>(position & 0xFFFF);
  RealModeInterrupt(kDosInterrupt, registers);
  if (registers.carry) {
    failed = true;
    return 0;
  }
  return (static_cast<uint32_t>(registers.dx) << 16) | registers.ax;
}

// One DOS read of at most `count` bytes to linear `linear`; gives the bytes delivered.
static uint32_t DosRead(uint32_t linear, uint32_t count, bool& failed) {
  RealModeRegisters registers;
  registers.ax = 0x3F00;
  registers.bx = CurrentHandle;
  registers.cx = static_cast<uint16_t>(count);
  PointDsDx(registers, linear);
  RealModeInterrupt(kDosInterrupt, registers);
  if (registers.carry) {
    failed = true;
    return 0;
  }
  return std::min<uint32_t>(registers.ax, count);
}

uint32_t ReadFile(uint8_t* destination, uint32_t count, bool& failed) {
  failed = false;
  const uint32_t linear = LinearAddress(destination);  // 0xFFFFFFFF outside the machine
  const bool in_place = static_cast<uint64_t>(linear) + count <= kConventionalTop;
  const uint32_t bounce = LinearAddress(BounceBuffer);
  uint32_t total = 0;
  while (total < count) {
    const uint32_t ask = std::min(count - total, in_place ? kDirectChunkBytes : kBounceBufferBytes);
    const uint32_t got = DosRead(in_place ? linear + total : bounce, ask, failed);
    if (failed || got == 0) break;
    if (!in_place) std::memcpy(destination + total, BounceBuffer, got);
    total += got;
  }
  return total;
}

void CloseFile() {
  RealModeRegisters registers;
  registers.ax = 0x3E00;
  registers.bx = CurrentHandle;
  RealModeInterrupt(kDosInterrupt, registers);
}
