// The BIOS: power-on state (vector table, data area, text mode), the video service INT 10h and
// the BIOS's own handlers of the hardware lines.
//
// Trace lines (MachineConfig::trace_calls):
//   "int10 00 mode=13"          set mode (the mode byte as given, bit 7 = keep memory)
//   "int10 00 mode=12 unsupported"
//   "int10 0F unsupported"      any other function
//
// Hardware lines: line 0 counts the tick at 0x46C (wrapping at midnight, 0x1800B0 ticks, and
// setting 0x470) and ends the interrupt; line 1 reads port 0x60 and puts each key press into the
// key ring at 0x41E (scan code in the high byte, the unshifted character or 0 in the low one; a
// full ring drops the key) and ends it; every other line only ends the interrupt (on both
// controllers for lines 8-15).
#include <algorithm>
#include <cstring>

#include "machine/Impl.h"

namespace machine {
namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;

// Unshifted characters of set-1 scan codes 0x00-0x39.
constexpr char kKeyCharacters[] =
    "\0\x1B"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";

void EndOfInterrupt(Machine::Impl& m, int line) {
  if (line >= 8) m.bus.Write(m, 0xA0, 0x20);
  m.bus.Write(m, 0x20, 0x20);
}

void SetMode(Machine::Impl& m, uint8_t requested) {
  const uint8_t mode = requested & 0x7F;
  const bool clear = !(requested & 0x80);
  uint8_t palette[768];
  if (mode == 0x13) {
    if (clear) std::memset(m.memory.data() + kScreenAddress, 0, 0x10000);
    StandardPalette256(palette);
    m.SetWord(kBdaColumns, 40);
  } else {
    if (clear) {
      for (uint32_t i = 0; i < 0x8000; i += 2) m.SetWord(kTextAddress + i, 0x0720);
    }
    TextModePalette(palette);
    m.SetWord(kBdaColumns, kTextColumns);
  }
  m.dac.Load(palette);
  m.attribute.SetForMode(mode);
  m.video_mode = mode;
  m.memory[kBdaVideoMode] = mode;
  m.memory[kBdaCursor] = 0;
  m.memory[kBdaCursor + 1] = 0;
}

}  // namespace

void Machine::Impl::PowerOn() {
  for (int v = 0; v < 256; ++v) {
    SetVectorEntry(static_cast<uint8_t>(v), BiosVector(static_cast<uint8_t>(v)));
    memory[kBiosRomAddress + kBiosVectorOffset + v] = 0xCF;  // IRET
  }
  for (int line = 0; line < 16; ++line) handlers[line] = DefaultInterruptHandler(line);
  SetWord(kBdaKeyHead, kBdaKeyRingStart);
  SetWord(kBdaKeyTail, kBdaKeyRingStart);
  SetWord(0x480, kBdaKeyRingStart);
  SetWord(0x482, kBdaKeyRingEnd);
  SetMode(*this, 0x03);
}

void Machine::Impl::VideoCall(RealModeRegisters& r) {
  const uint8_t function = r.ax >> 8;
  const uint8_t mode = r.ax & 0xFF;
  if (function != 0x00) {
    if (tracing()) Trace("int10 %02X unsupported", function);
    return;
  }
  const bool supported = (mode & 0x7F) == 0x13 || (mode & 0x7F) == 0x03;
  if (tracing()) Trace("int10 00 mode=%02X%s", mode, supported ? "" : " unsupported");
  if (supported) SetMode(*this, mode);
}

void Machine::Impl::BiosInterrupt(int line) {
  if (line == 0) {
    uint32_t ticks = Word(kBdaTicks) | uint32_t{Word(kBdaTicks + 2)} << 16;
    if (++ticks >= kTicksPerDay) {
      ticks = 0;
      memory[kBdaMidnight] = 1;
    }
    SetWord(kBdaTicks, static_cast<uint16_t>(ticks));
    SetWord(kBdaTicks + 2, static_cast<uint16_t>(ticks >> 16));
  } else if (line == 1) {
    const uint8_t code = bus.Read(*this, 0x60);
    if (code < 0x80) {
      const uint8_t character =
          code < sizeof kKeyCharacters - 1 ? static_cast<uint8_t>(kKeyCharacters[code]) : 0;
      const uint16_t tail = Word(kBdaKeyTail);
      const uint16_t next = tail + 2 == kBdaKeyRingEnd ? kBdaKeyRingStart : tail + 2;
      if (next != Word(kBdaKeyHead)) {
        SetWord(kBiosDataAddress + tail, static_cast<uint16_t>(code << 8 | character));
        SetWord(kBdaKeyTail, next);
      }
    }
  }
  EndOfInterrupt(*this, line);
}

void Machine::Impl::ConsoleText(const char* bytes, size_t size) {
  if (console != nullptr) console->Write(bytes, size);
  if (video_mode != 0x03) return;
  // Teletype output on page 0: the character only (the cell keeps its attribute), CR, LF,
  // backspace, tab to the next multiple of 8, bell ignored, wrap at column 80, scroll at row 25.
  uint8_t column = std::min<uint8_t>(memory[kBdaCursor], kTextColumns - 1);
  uint8_t row = std::min<uint8_t>(memory[kBdaCursor + 1], kTextRows - 1);
  const auto new_line = [&] {
    if (++row < kTextRows) return;
    row = kTextRows - 1;
    std::memmove(memory.data() + kTextAddress, memory.data() + kTextAddress + kTextColumns * 2,
                 (kTextRows - 1) * kTextColumns * 2);
    for (uint32_t i = 0; i < kTextColumns; ++i) {
      SetWord(kTextAddress + ((kTextRows - 1) * kTextColumns + i) * 2, 0x0720);
    }
  };
  const auto put = [&](char c) {
    memory[kTextAddress + (row * kTextColumns + column) * 2] = static_cast<uint8_t>(c);
    if (++column == kTextColumns) {
      column = 0;
      new_line();
    }
  };
  for (size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    switch (c) {
      case '\r':
        column = 0;
        break;
      case '\n':
        new_line();
        break;
      case '\b':
        if (column > 0) --column;
        break;
      case '\a':
        break;
      case '\t':
        do put(' ');
        while (column % 8 != 0);
        break;
      default:
        put(c);
        break;
    }
  }
  memory[kBdaCursor] = column;
  memory[kBdaCursor + 1] = row;
}

}  // namespace machine
