// The DOS program's 32-bit entry: the stub has relocated the image, zeroed its static storage and
// switched to protected mode with interrupts off. Here the run time and the machine services are
// set up, the static constructors run, and the presentation is loaded and run as on any machine;
// it ends by returning to DOS through ExitProgram. A processor exception ends the run with a
// message (there is nothing to go back to), as does any failure of the host's own.
#include <cstdint>
#include <cstdio>

#include "control/DemoSequence.h"
#include "hosts/dos/Runtime.h"
#include "hosts/dos/Shared.h"
#include "machine/Api.h"
#include "platform/Services.h"

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[], __init_array_end[];
}

namespace {

constexpr uint8_t kFailureExit = 4;  // 3 is the module loader's

// The failure message where DOS can read it.
char FailureText[160];

void Print(const char* text) {
  RealModeRegisters registers;
  registers.ax = 0x0900;
  const uint32_t linear = LinearAddress(text);
  registers.ds = static_cast<uint16_t>(linear >> 4);
  registers.dx = static_cast<uint16_t>(linear & 0xF);
  RealModeInterrupt(0x21, registers);
}

}  // namespace

namespace dos {

[[noreturn]] void Fail(const char* why) {
  // The timer at its power-on rate, text mode, and the reason.
  Out8(0x43, 0x36);
  Out8(0x40, 0);
  Out8(0x40, 0);
  RealModeRegisters mode;
  mode.ax = 0x0003;
  RealModeInterrupt(0x10, mode);
  std::snprintf(FailureText, sizeof FailureText, "quorvint: %s\r\n$", why);
  Print(FailureText);
  DosExitDown(kFailureExit);
}

}  // namespace dos

extern "C" [[noreturn]] void DosCpuException(uint32_t vector, const uint32_t* frame) {
  // Vectors 8 and 10 to 14 put an error code before the return address.
  const bool coded = vector == 8 || (vector >= 10 && vector <= 14) || vector == 17;
  const uint32_t eip = frame[coded ? 1 : 0];
  char why[96];
  std::snprintf(why, sizeof why, "processor exception %u at %08x (error code %x)",
                static_cast<unsigned>(vector), static_cast<unsigned>(eip),
                coded ? static_cast<unsigned>(frame[0]) : 0u);
  dos::Fail(why);
}

extern "C" [[noreturn]] void DosMain(dos::SharedBlock* shared) {
  dos::StartHeap(shared->arena_next, shared->arena_top);
  dos::StartMachine(*shared);
  for (Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  EnableInterrupts();
  LoadProgram();
  DemoMain();
  ExitProgram(0);
}
