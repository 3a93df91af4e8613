// What the presentation sees of the PC: flat linear memory, port I/O, the interrupt lines and the
// CPU's interrupt flag, real-mode software interrupts (DOS and BIOS), and what the extender hands
// over at start. This header is the whole seam: control/, effects/, assets/ and platform/ include
// nothing else of the machine. Every call acts on the machine that is running the program (see
// Machine.h); calling one with no machine running is a programming error and aborts.
//
// Interrupt handlers run on the presentation's own thread, at safe points: port I/O, Halt,
// EnableInterrupts, PaceFrame and the return from a real-mode interrupt call. A handler is entered
// with interrupts disabled and they are enabled again when it returns (as an interrupt gate and
// IRET would); handlers never nest.
#pragma once

#include <cstdint>

// ---- Linear memory ------------------------------------------------------------------------------
// One flat address space: conventional memory below 0x100000 (the VGA window at 0xA0000, the
// 64000-byte screen there in mode 0x13) and extended memory above it, up to the machine's size.

constexpr uint32_t kConventionalTop = 0x100000;
constexpr uint32_t kScreenAddress = 0xA0000;

// A host pointer to linear address `address`; null when the address lies outside the machine.
uint8_t* LinearPointer(uint32_t address);
// The linear address of a host pointer into the machine's memory; 0xFFFFFFFF when it is not one.
uint32_t LinearAddress(const void* pointer);

// The program image: the static data that the loader places in conventional memory before the
// entry procedure runs (DOS sees only memory below 1 MB, so texts and file names handed to it, and
// a DOS read's own destination, live here). Reserves `size` bytes, copies `size` bytes from `init`
// (or zero-fills when `init` is null) and gives a pointer to them. Only during program load (the
// load procedure passed to Machine::Run); aborts when the image area is full.
uint8_t* PlaceStatic(uint32_t size, const void* init);

// Names a piece of the program's memory (host or linear) for observers outside the program: the
// recorder's trace reads "SongPosition" (2 bytes) and "KeyHit" (1 byte) at each refresh, as a
// debugger would. Any time; the last registration of a name wins.
void RegisterSymbol(const char* name, const volatile void* address, uint32_t size);

// ---- Ports --------------------------------------------------------------------------------------
// Dispatched to the devices on the port bus; an unmapped read gives 0xFF. Each access is a safe
// point (but the sound card's writes of sample data into its memory, see SoundCard.h). Two reads
// of 0x3DA in a row with no other port access between them count as a polling loop: the second
// one waits (sleeping on the real clock, advancing the virtual clock) until the value would
// change, so a poll loop sees exactly what a tight loop would, without spinning.
uint8_t In8(uint16_t port);
void Out8(uint16_t port, uint8_t value);

// ---- Interrupts ---------------------------------------------------------------------------------
// Hardware lines 0 to 15 (0 timer, 1 keyboard, 8 to 15 on the second interrupt controller), each
// with a replaceable protected-mode handler. A handler ends its interrupt itself by writing the
// end-of-interrupt command to the controller (0x20 to port 0x20, and to 0xA0 for lines 8 to 15).
using InterruptHandler = void (*)();

InterruptHandler GetInterruptHandler(int line);
void SetInterruptHandler(int line, InterruptHandler handler);

// Real-mode interrupt vectors (segment << 16 | offset), in the table at linear address 0.
uint32_t GetRealModeVector(uint8_t vector);
void SetRealModeVector(uint8_t vector, uint32_t segment_offset);
// A small stub in conventional memory that passes a real-mode interrupt up to `handler`; gives the
// segment:offset to put into a real-mode vector. Interrupts that fall due while the processor is
// in real mode (inside a DOS or BIOS call) go through the real-mode vector table.
uint32_t RealModeCallback(InterruptHandler handler);

void EnableInterrupts();   // STI; pending interrupts are taken at once
void DisableInterrupts();  // CLI
// STI and HLT: waits until an interrupt has been handled. Never spins a host core.
void Halt();

// ---- Real-mode software interrupts --------------------------------------------------------------
// Register values in and out, as the interrupt left them. Addresses in registers are real-mode
// segment:offset pairs (linear = segment * 16 + offset).
struct RealModeRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;
};
// Implemented: INT 21h functions 09h, 3Dh, 3Eh, 3Fh, 40h (handles 1 and 2: the console and the
// host's standard error), 42h, 4Ch; INT 10h function 00h (modes 0x03 and 0x13).
// INT 21h 4Ch ends the program: it does not return to the caller (the machine unwinds to Run).
void RealModeInterrupt(uint8_t vector, RealModeRegisters& registers);

// ---- What the extender hands over ---------------------------------------------------------------
struct StartupInfo {
  uint32_t low_next = 0, low_top = 0;       // free conventional memory
  uint32_t high_next = 0, high_top = 0;     // free extended memory
  uint8_t master_mask = 0, slave_mask = 0;  // interrupt-controller masks at program start
  uint32_t psp_address = 0;  // linear address of the program segment prefix; its word at 0x2C
                             // is the segment of the DOS environment block
};
const StartupInfo& Startup();

// ---- Frame pacing -------------------------------------------------------------------------------
// Called by a scene after each whole frame it draws. Waits as the front end's pacing asks (the next
// display refresh by default, a fixed frame time, or not at all on the real clock); always a safe
// point. Never changes what a frame draws.
void PaceFrame();
