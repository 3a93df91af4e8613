// The block the 16-bit stub and the 32-bit image share (Shared.inc gives the stub the same
// layout), and the assembly routines of Entry.asm that switch between the modes through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

constexpr int kLines = 16;
constexpr int kCallbacks = 16;

struct SharedBlock {
  uint32_t stub_linear;
  uint16_t stub_segment;
  uint16_t psp_segment;
  uint32_t low_next, low_top;      // free conventional memory
  uint32_t high_next, high_top;    // extended memory for the program's pool
  uint32_t arena_next, arena_top;  // extended memory for the heap
  uint8_t master_mask, slave_mask;
  uint8_t exit_code;
  uint8_t call_with_interrupts;  // a real-mode call runs with interrupts enabled
  uint32_t down_offset;
  uint16_t down_selector;
  uint16_t action;
  uint32_t pm_esp;
  uint16_t rm_sp;
  uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
  uint32_t target;  // segment:offset the call goes to
  uint8_t pass_up[kLines];
  uint16_t hooks[kLines];          // offsets of the lines' real-mode hooks in the stub segment
  uint16_t callbacks[kCallbacks];  // offsets of the callback stubs
  uint32_t original[kLines];       // the lines' real-mode vectors at start
  uint32_t memory_top;
  uint32_t static_area;  // kStaticBytes of conventional memory for PlaceStatic
};

constexpr uint32_t kStaticBytes = 32768;

static_assert(offsetof(SharedBlock, low_next) == 8);
static_assert(offsetof(SharedBlock, master_mask) == 32);
static_assert(offsetof(SharedBlock, exit_code) == 34);
static_assert(offsetof(SharedBlock, down_offset) == 36);
static_assert(offsetof(SharedBlock, action) == 42);
static_assert(offsetof(SharedBlock, pm_esp) == 44);
static_assert(offsetof(SharedBlock, rm_sp) == 48);
static_assert(offsetof(SharedBlock, ax) == 50);
static_assert(offsetof(SharedBlock, flags) == 66);
static_assert(offsetof(SharedBlock, target) == 68);
static_assert(offsetof(SharedBlock, pass_up) == 72);
static_assert(offsetof(SharedBlock, hooks) == 88);
static_assert(offsetof(SharedBlock, callbacks) == 120);
static_assert(offsetof(SharedBlock, original) == 152);
static_assert(offsetof(SharedBlock, memory_top) == 216);
static_assert(offsetof(SharedBlock, static_area) == 220);
static_assert(sizeof(SharedBlock) == 224);

// The real-mode vector a hardware line arrives on (the controllers as the BIOS sets them up).
constexpr uint8_t LineVector(int line) {
  return static_cast<uint8_t>(line < 8 ? 0x08 + line : 0x70 + line - 8);
}

}  // namespace dos

extern "C" {
extern dos::SharedBlock* DosSharedBlock;
struct DosTableRegister {
  uint16_t limit;
  uint32_t base;
} __attribute__((packed));
extern DosTableRegister DosInterruptTable;
extern const uint32_t DosIrqEntries[dos::kLines];
extern const uint32_t DosExceptionEntries[32];
void DosUnexpectedEntry();
void DosLoadInterruptTable();
// The real-mode call in the shared block's registers and target.
void DosCallDown();
[[noreturn]] void DosExitDown(uint32_t exit_code);
}
