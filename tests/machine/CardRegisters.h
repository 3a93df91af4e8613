// The wavetable card's registers as its tests reach them from inside the program: the register
// select and data ports at the card's usual base 0x240, and its sample memory through the address
// registers 0x43/0x44 and the data port B+0x107.
#pragma once

#include <cstdint>

#include "machine/Api.h"

namespace cardtest {

constexpr uint16_t kBase = 0x240;

inline void Write16(uint8_t reg, uint16_t value) {
  Out8(kBase + 0x103, reg);
  Out8(kBase + 0x104, static_cast<uint8_t>(value));
  Out8(kBase + 0x105, static_cast<uint8_t>(value >> 8));
}
inline void Write8(uint8_t reg, uint8_t value) {
  Out8(kBase + 0x103, reg);
  Out8(kBase + 0x105, value);
}
inline uint16_t Read16(uint8_t reg) {
  Out8(kBase + 0x103, reg);
  return static_cast<uint16_t>(In8(kBase + 0x104) | In8(kBase + 0x105) << 8);
}
inline uint8_t Read8(uint8_t reg) {
  Out8(kBase + 0x103, reg);
  return In8(kBase + 0x105);
}
inline void SelectMemory(uint32_t address) {
  Write16(0x43, static_cast<uint16_t>(address));
  Write8(0x44, static_cast<uint8_t>(address >> 16));
}
inline void Poke(uint32_t address, uint8_t value) {
  SelectMemory(address);
  Out8(kBase + 0x107, value);
}
inline uint8_t Peek(uint32_t address) {
  SelectMemory(address);
  return In8(kBase + 0x107);
}

}  // namespace cardtest
