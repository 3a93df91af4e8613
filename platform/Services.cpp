// The program's side of the extender: what program load takes over (the pools, the saved
// interrupt-controller masks, the screen window, the services' buffers in the program image),
// console text through DOS, and the return to DOS.
#include "platform/Services.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "machine/Api.h"
#include "platform/DosCall.h"
#include "platform/InterruptPorts.h"

constexpr uint32_t kMessageBufferBytes = 256;
constexpr uint16_t kErrorHandle = 2;

static uint8_t SavedMasterMask = 0;
static uint8_t SavedSlaveMask = 0;
static uint8_t* MessageBuffer = nullptr;  // PrintError's line, where DOS can read it

void PlaceServices() {
  const StartupInfo& startup = Startup();
  LowPool = {startup.low_next, startup.low_top};
  HighPool = {startup.high_next, startup.high_top};
  SavedMasterMask = startup.master_mask;
  SavedSlaveMask = startup.slave_mask;
  Screen = LinearPointer(kScreenAddress);
  BounceBuffer = PlaceStatic(kBounceBufferBytes, nullptr);
  MessageBuffer = PlaceStatic(kMessageBufferBytes, nullptr);
  // The values every load of the program starts with.
  CurrentHandle = kNoHandle;
  std::memset(KeyDown, 0, sizeof KeyDown);
  KeyHit = 0;
  RegisterSymbol("KeyHit", &KeyHit, 1);
}

void PrintText(const char* text) {
  const uint32_t linear = LinearAddress(text);
  if (linear >= kConventionalTop) return;  // DOS cannot see it
  RealModeRegisters registers;
  registers.ax = 0x0900;
  PointDsDx(registers, linear);
  RealModeInterrupt(kDosInterrupt, registers);
}

void PrintError(const char* line) {
  // The line, cut to fit, and the host's line end.
  const size_t length = std::min<size_t>(std::strlen(line), kMessageBufferBytes - 1);
  std::memcpy(MessageBuffer, line, length);
  MessageBuffer[length] = '\n';
  RealModeRegisters registers;
  registers.ax = 0x4000;
  registers.bx = kErrorHandle;
  registers.cx = static_cast<uint16_t>(length + 1);
  PointDsDx(registers, LinearAddress(MessageBuffer));
  RealModeInterrupt(kDosInterrupt, registers);
}

[[noreturn]] void ExitProgram(uint8_t exit_code) {
  Out8(kMasterMaskPort, SavedMasterMask);
  Out8(kSlaveMaskPort, SavedSlaveMask);
  RealModeRegisters registers;
  registers.ax = static_cast<uint16_t>(0x4C00 | exit_code);
  RealModeInterrupt(kDosInterrupt, registers);
  std::abort();  // DOS does not come back from function 4Ch
}
