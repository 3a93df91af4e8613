// The two interrupt controllers as the program drives them: their mask and command ports, the
// end-of-interrupt command, the master's line that the slave's lines 8 to 15 arrive through, and
// how a handler ends its interrupt.
#pragma once

#include <cstdint>

#include "machine/Api.h"

constexpr uint16_t kMasterCommandPort = 0x20, kSlaveCommandPort = 0xA0;
constexpr uint16_t kMasterMaskPort = 0x21, kSlaveMaskPort = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kCascadeLine = 2;

// Ends the interrupt of `line`: a slave's line needs both controllers told, the slave first.
inline void EndInterrupt(int line) {
  if (line >= 8) Out8(kSlaveCommandPort, kEndOfInterrupt);
  Out8(kMasterCommandPort, kEndOfInterrupt);
}
