// Taking hardware interrupts: the protected-mode handlers of the sixteen lines, the real-mode
// vector table used while a DOS or BIOS call runs, and the callback stubs that pass a real-mode
// interrupt up to a protected-mode handler.
//
// A line's default protected-mode handler passes the interrupt down to its real-mode vector, as
// an extender does; at power-on that vector is the BIOS's own code (see Bios.cpp). A vector that is
// neither the BIOS's nor a callback stub is treated as code that only ends the interrupt.
//
// Trace lines (MachineConfig::trace_calls):
//   "irq 1 vector 09=1234:0010 unknown"   a hardware interrupt met a vector of neither kind
//   "int 16 unsupported"                  a real-mode interrupt other than 10h and 21h
#include <algorithm>
#include <utility>

#include "machine/Impl.h"

namespace machine {
namespace {

void CallRealModeVector(Machine::Impl& m, int line) {
  const uint8_t vector = m.pic.Vector(line);
  const uint32_t target = m.VectorEntry(vector);
  if (InterruptHandler handler = m.CallbackAt(target)) {
    handler();
  } else {
    if (target != BiosVector(vector) && m.tracing()) {
      m.Trace("irq %d vector %02X=%04X:%04X unknown", line, vector, target >> 16, target & 0xFFFF);
    }
    m.BiosInterrupt(line);
  }
}

template <int kLine>
void ReflectToRealMode() {
  CallRealModeVector(Running(), kLine);
}

template <int... kLines>
constexpr std::array<InterruptHandler, 16> MakeDefaults(std::integer_sequence<int, kLines...>) {
  return {&ReflectToRealMode<kLines>...};
}

constexpr std::array<InterruptHandler, 16> kDefaultHandlers =
    MakeDefaults(std::make_integer_sequence<int, 16>());

}  // namespace

InterruptHandler DefaultInterruptHandler(int line) { return kDefaultHandlers[line]; }

void Machine::Impl::DispatchInterrupts() {
  while (!in_handler && (interrupt_flag || real_mode)) {
    const int line = pic.Acknowledge();
    if (line < 0) return;
    if (real_mode) {
      RunRealModeVector(line);
    } else {
      RunProtectedHandler(line);
    }
  }
}

namespace {

// Enters a handler as an interrupt gate does (interrupts off) and leaves it as IRET does.
template <typename Body>
void InHandler(Machine::Impl& m, Body body) {
  const bool saved_flag = m.interrupt_flag;
  const bool saved_real_mode = m.real_mode;
  ++m.interrupts_taken;
  m.in_handler = true;
  m.interrupt_flag = false;
  body();
  m.in_handler = false;
  m.interrupt_flag = saved_flag;
  m.real_mode = saved_real_mode;
}

}  // namespace

void Machine::Impl::RunProtectedHandler(int line) {
  InHandler(*this, [&] { handlers[line](); });
}

void Machine::Impl::RunRealModeVector(int line) {
  InHandler(*this, [&] { CallRealModeVector(*this, line); });
}

void Machine::Impl::RealModeCall(uint8_t vector, RealModeRegisters& registers) {
  SafePoint();
  switch (vector) {
    case 0x21:
      DosCall(registers);
      break;
    case 0x10:
      VideoCall(registers);
      break;
    default:
      if (tracing()) Trace("int %02X unsupported", vector);
      break;
  }
  // DOS and the BIOS run with interrupts enabled: what fell due during the call, or was held
  // back by the caller's CLI, is taken in real mode through the vector table before returning.
  real_mode = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{real_mode};
  RunUntil(OnHostTime() ? std::max(now_ns, HostNow()) : now_ns);
}

InterruptHandler Machine::Impl::CallbackAt(uint32_t segment_offset) const {
  const uint32_t linear = (segment_offset >> 16) * 16 + (segment_offset & 0xFFFF);
  if (linear < kCallbackAddress) return nullptr;
  const uint32_t offset = linear - kCallbackAddress;
  if (offset % kCallbackStubBytes != 0 || offset / kCallbackStubBytes >= callbacks.size()) {
    return nullptr;
  }
  return callbacks[offset / kCallbackStubBytes];
}

uint32_t Machine::Impl::AddCallback(InterruptHandler handler) {
  size_t index = 0;
  while (index < callbacks.size() && callbacks[index] != handler) ++index;
  if (index == callbacks.size()) {
    if (callbacks.size() == kCallbackCount)
      Fatal("all %u real-mode callbacks are taken", kCallbackCount);
    callbacks.push_back(handler);
    memory[kCallbackAddress + index * kCallbackStubBytes] = 0xCF;  // the stub ends with IRET
  }
  const uint32_t segment =
      (kCallbackAddress + static_cast<uint32_t>(index) * kCallbackStubBytes) >> 4;
  return segment << 16;
}

}  // namespace machine
