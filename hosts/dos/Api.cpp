// machine/Api.h on a real PC under DOS, through the stub's switches (Shared.h): linear memory is
// the processor's own (flat segments from 0), ports and the interrupt flag are the processor's
// instructions, a real-mode interrupt is a switch down and back, and each hardware line has a
// protected-mode handler that, until the program replaces it, passes the interrupt down to the
// line's real-mode vector. While a line has a handler of the program's, the stub's real-mode hook
// of the line passes an interrupt that arrives in real mode up to it. PaceFrame does not wait: the
// program draws back to back (it only notes the frame for the test's frame log, FrameLog.h).
#include "machine/Api.h"

#include <cstring>
#include <utility>

#include "hosts/dos/FrameLog.h"
#include "hosts/dos/Runtime.h"
#include "hosts/dos/Shared.h"

using dos::kCallbacks;
using dos::kLines;

namespace {

uint32_t ImageAreaUsed = 0;  // of the stub's area for PlaceStatic, in conventional memory

StartupInfo StartupValues;
InterruptHandler Handlers[kLines] = {};
InterruptHandler DefaultHandlers[kLines] = {};
InterruptHandler CallbackHandlers[kCallbacks] = {};

uint32_t ReadVector(uint8_t vector) {
  uint32_t value;
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(uint32_t{vector} * 4u) : "memory");
  return value;
}

void WriteVector(uint8_t vector, uint32_t value) {
  asm volatile("movl %0, (%1)" : : "r"(value), "r"(uint32_t{vector} * 4u) : "memory");
}

uint32_t StubAddress(uint16_t offset) {
  return uint32_t{DosSharedBlock->stub_segment} << 16 | offset;
}

// Each register as the caller gives it and where the stub takes it from and leaves it.
struct RegisterSlot {
  uint16_t RealModeRegisters::*caller;
  uint16_t dos::SharedBlock::*shared;
};
constexpr RegisterSlot kRegisterSlots[] = {
    {&RealModeRegisters::ax, &dos::SharedBlock::ax},
    {&RealModeRegisters::bx, &dos::SharedBlock::bx},
    {&RealModeRegisters::cx, &dos::SharedBlock::cx},
    {&RealModeRegisters::dx, &dos::SharedBlock::dx},
    {&RealModeRegisters::si, &dos::SharedBlock::si},
    {&RealModeRegisters::di, &dos::SharedBlock::di},
    {&RealModeRegisters::ds, &dos::SharedBlock::ds},
    {&RealModeRegisters::es, &dos::SharedBlock::es},
};

// The call the shared block describes, with the target's segment:offset.
void CallDown(uint32_t target, RealModeRegisters& registers, bool with_interrupts) {
  dos::SharedBlock& shared = *DosSharedBlock;
  for (const RegisterSlot& slot : kRegisterSlots) shared.*slot.shared = registers.*slot.caller;
  shared.target = target;
  shared.call_with_interrupts = with_interrupts ? 1 : 0;
  asm volatile("" ::: "memory");
  DosCallDown();
  asm volatile("" ::: "memory");
  for (const RegisterSlot& slot : kRegisterSlots) registers.*slot.caller = shared.*slot.shared;
  registers.carry = (shared.flags & 1) != 0;
}

// A line's handler before the program replaces it: the interrupt goes to the line's real-mode
// vector, as if it had arrived in real mode (the stub's own hook stands for the vector that was
// there before it).
template <int kLine>
void PassDown() {
  const uint8_t vector = dos::LineVector(kLine);
  uint32_t target = ReadVector(vector);
  if (target == StubAddress(DosSharedBlock->hooks[kLine])) target = DosSharedBlock->original[kLine];
  RealModeRegisters registers;
  CallDown(target, registers, false);
}

template <int... kLine>
void SetDefaults(std::integer_sequence<int, kLine...>) {
  ((DefaultHandlers[kLine] = &PassDown<kLine>), ...);
}

struct Gate {
  uint16_t offset_low, selector, flags, offset_high;
};
alignas(8) Gate InterruptGates[256];

void SetGate(int vector, uint32_t entry) {
  InterruptGates[vector] = {static_cast<uint16_t>(entry), 0x08, 0x8E00,
                            static_cast<uint16_t>(entry >> 16)};
}

}  // namespace

namespace dos {

void StartMachine(SharedBlock& shared) {
  SetDefaults(std::make_integer_sequence<int, kLines>());
  for (int line = 0; line < kLines; ++line) Handlers[line] = DefaultHandlers[line];
  for (int vector = 0; vector < 256; ++vector) {
    SetGate(vector, reinterpret_cast<uint32_t>(&DosUnexpectedEntry));
  }
  for (int vector = 0; vector < 32; ++vector) SetGate(vector, DosExceptionEntries[vector]);
  for (int line = 0; line < kLines; ++line) SetGate(LineVector(line), DosIrqEntries[line]);
  DosInterruptTable = {sizeof InterruptGates - 1, reinterpret_cast<uint32_t>(InterruptGates)};
  DosLoadInterruptTable();

  StartupValues.low_next = shared.low_next;
  StartupValues.low_top = shared.low_top;
  StartupValues.high_next = shared.high_next;
  StartupValues.high_top = shared.high_top;
  StartupValues.master_mask = shared.master_mask;
  StartupValues.slave_mask = shared.slave_mask;
  StartupValues.psp_address = uint32_t{shared.psp_segment} * 16;
  StartFrameLog(StartupValues.psp_address);
}

}  // namespace dos

extern "C" void DosHardwareInterrupt(int line) {
  if (line == 0) dos::NoteTimerTick();
  Handlers[line]();
}

extern "C" void DosPassUp(int index) {
  if (index < kLines) {
    if (index == 0) dos::NoteTimerTick();
    Handlers[index]();
  } else {
    CallbackHandlers[index - kLines]();
  }
}

uint8_t* LinearPointer(uint32_t address) {
  if (address >= DosSharedBlock->memory_top && address >= kConventionalTop) return nullptr;
  return reinterpret_cast<uint8_t*>(address);
}

uint32_t LinearAddress(const void* pointer) { return reinterpret_cast<uint32_t>(pointer); }

uint8_t* PlaceStatic(uint32_t size, const void* init) {
  if (size > dos::kStaticBytes - ImageAreaUsed) dos::Fail("the program image is full");
  uint8_t* place = reinterpret_cast<uint8_t*>(DosSharedBlock->static_area) + ImageAreaUsed;
  ImageAreaUsed += size;
  if (init != nullptr) {
    std::memcpy(place, init, size);
  } else {
    std::memset(place, 0, size);
  }
  return place;
}

void RegisterSymbol(const char* name, const volatile void* address, uint32_t size) {
  if (size == 1 && std::strcmp(name, "Scene") == 0) {
    dos::NoteScene(static_cast<const volatile uint8_t*>(address));
  }
}

uint8_t In8(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void Out8(uint16_t port, uint8_t value) {
  if (port == 0x40 || port == 0x43) dos::NoteTimerWrite(port);
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

InterruptHandler GetInterruptHandler(int line) {
  if (line < 0 || line >= kLines) return nullptr;
  return Handlers[line];
}

void SetInterruptHandler(int line, InterruptHandler handler) {
  if (line < 0 || line >= kLines) return;
  if (handler == nullptr) handler = DefaultHandlers[line];
  asm volatile("pushfl; cli" ::: "memory");
  Handlers[line] = handler;
  DosSharedBlock->pass_up[line] = handler != DefaultHandlers[line] ? 1 : 0;
  asm volatile("popfl" ::: "memory", "cc");
}

uint32_t GetRealModeVector(uint8_t vector) { return ReadVector(vector); }

void SetRealModeVector(uint8_t vector, uint32_t segment_offset) {
  asm volatile("pushfl; cli" ::: "memory");
  WriteVector(vector, segment_offset);
  asm volatile("popfl" ::: "memory", "cc");
}

uint32_t RealModeCallback(InterruptHandler handler) {
  int slot = 0;
  while (slot < kCallbacks && CallbackHandlers[slot] != nullptr &&
         CallbackHandlers[slot] != handler)
    ++slot;
  if (slot == kCallbacks) dos::Fail("all real-mode callbacks are taken");
  CallbackHandlers[slot] = handler;
  return StubAddress(DosSharedBlock->callbacks[slot]);
}

void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
void Halt() { asm volatile("sti; hlt" ::: "memory"); }

void RealModeInterrupt(uint8_t vector, RealModeRegisters& registers) {
  if (vector == 0x21 && (registers.ax >> 8) == 0x4C) {
    dos::WriteFrameLog();
    DosExitDown(registers.ax & 0xFF);
  }
  CallDown(ReadVector(vector), registers, true);
}

const StartupInfo& Startup() { return StartupValues; }

void PaceFrame() { dos::NoteFrame(); }
