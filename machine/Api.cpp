// The program's side of the machine (Api.h): each call goes to the machine that is running.
//
// Trace lines (MachineConfig::trace_calls), port and value in hex:
//   "out 3C0 31"   every port write but the DAC's data port 0x3C9 (a palette is 768 of those;
//                  the "out 3C8 .." before them marks an upload) and the sound card's writes of
//                  sample data into its memory (its address and data ports, SoundCard::StreamsData)
//   "in 60 1E"     reads of the keyboard data port and of the two mask registers (21, A1)
#include <algorithm>
#include <cstring>

#include "machine/Impl.h"

namespace machine {

Machine::Impl* g_running = nullptr;

}  // namespace machine

using machine::Running;

uint8_t* LinearPointer(uint32_t address) { return Running().Linear(address, 1); }

uint32_t LinearAddress(const void* pointer) {
  const machine::Machine::Impl& m = Running();
  const auto* byte = static_cast<const uint8_t*>(pointer);
  const uint8_t* base = m.memory.data();
  if (byte < base || byte >= base + m.memory.size()) return 0xFFFFFFFF;
  return static_cast<uint32_t>(byte - base);
}

uint8_t* PlaceStatic(uint32_t size, const void* init) {
  machine::Machine::Impl& m = Running();
  if (!m.loading) machine::Fatal("PlaceStatic is only for program load");
  const uint32_t start = (m.image_next + 15) & ~15u;
  if (start > machine::kImageLimit || size > machine::kImageLimit - start) {
    machine::Fatal("the program image is full (%u more bytes asked, %u free)", size,
                   machine::kImageLimit - std::min(start, machine::kImageLimit));
  }
  uint8_t* place = m.memory.data() + start;
  if (init != nullptr) {
    std::memcpy(place, init, size);
  } else {
    std::memset(place, 0, size);
  }
  m.image_next = start + size;
  return place;
}

void RegisterSymbol(const char* name, const volatile void* address, uint32_t size) {
  Running().symbols[name] = {static_cast<const volatile uint8_t*>(address), size};
}

uint8_t In8(uint16_t port) {
  machine::Machine::Impl& m = Running();
  m.SafePoint();
  m.status_poll = port == 0x3DA && m.last_access_status_read;
  const uint8_t value = m.bus.Read(m, port);
  m.status_poll = false;
  m.last_access_status_read = port == 0x3DA;
  if (m.tracing() && (port == 0x60 || port == 0x21 || port == 0xA1)) {
    m.Trace("in %X %02X", port, value);
  }
  return value;
}

void Out8(uint16_t port, uint8_t value) {
  machine::Machine::Impl& m = Running();
  m.last_access_status_read = false;
  // Sample data streamed into the card's memory makes no event due and no interrupt, and a tick
  // of sound is some ten thousand such writes: they are no safe point, and the next port access
  // is.
  if (m.card && m.card->StreamsData(port)) {
    m.bus.Write(m, port, value);
    return;
  }
  m.SafePoint();
  if (m.tracing() && port != 0x3C9) m.Trace("out %X %02X", port, value);
  m.bus.Write(m, port, value);
  m.TakeDue();
}

InterruptHandler GetInterruptHandler(int line) {
  if (line < 0 || line > 15) machine::Fatal("no interrupt line %d", line);
  return Running().handlers[line];
}

void SetInterruptHandler(int line, InterruptHandler handler) {
  if (line < 0 || line > 15) machine::Fatal("no interrupt line %d", line);
  // A null handler puts back the one the line had at power-on.
  Running().handlers[line] = handler ? handler : machine::DefaultInterruptHandler(line);
}

uint32_t GetRealModeVector(uint8_t vector) { return Running().VectorEntry(vector); }

void SetRealModeVector(uint8_t vector, uint32_t segment_offset) {
  Running().SetVectorEntry(vector, segment_offset);
}

uint32_t RealModeCallback(InterruptHandler handler) {
  if (handler == nullptr) machine::Fatal("RealModeCallback needs a handler");
  return Running().AddCallback(handler);
}

void EnableInterrupts() {
  machine::Machine::Impl& m = Running();
  m.interrupt_flag = true;
  m.SafePoint();
}

void DisableInterrupts() { Running().interrupt_flag = false; }

void Halt() { Running().Halt(); }

void RealModeInterrupt(uint8_t vector, RealModeRegisters& registers) {
  Running().RealModeCall(vector, registers);
}

const StartupInfo& Startup() { return Running().startup; }

void PaceFrame() { Running().PaceFrame(); }
