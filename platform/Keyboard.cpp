// The keyboard: our handler on IRQ 1, the table of the codes the keys yield, and the hook that
// puts the handler in place of the BIOS's (for protected mode and, through a stub in conventional
// memory, for keys that arrive inside a DOS or BIOS call). The handler never chains to the BIOS.
//   0x60  keyboard controller data: set-1 scan code, bit 7 set on release
#include <cstdint>

#include "machine/Api.h"
#include "platform/InterruptPorts.h"
#include "platform/Services.h"

constexpr int kKeyboardLine = 1;
constexpr uint8_t kKeyboardVector = 9;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kRightShift = 0x36;

uint8_t KeyDown[128] = {};
volatile uint8_t KeyHit = 0;

// Entry s is what key s yields without Shift, entry 128 + s what it yields with Shift; 0 = nothing.
// Control codes: 1-12 F1-F12, 13 Enter, 14 Esc, 15 Tab, 16 Backspace, 17 Ins, 18 Del, 19 Home,
// 20 End, 21 PgUp, 22 PgDn, 23 Left, 24 Right, 25 Up, 26 Down.
const uint8_t KeyCodeTable[256] = {
    // without Shift
    0, 14, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 16, 15,       // 0x00
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13, 0, 'a', 's',     // 0x10
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0, '\\', 'z', 'x', 'c', 'v',  // 0x20
    'b', 'n', 'm', ',', '.', '/', 0, '*', 0, ' ', 0, 1, 2, 3, 4, 5,                  // 0x30
    6, 7, 8, 9, 10, 0, 0, 19, 25, 21, '-', 23, '5', 24, '+', 20,                     // 0x40
    26, 22, 17, 18, 0, 0, 0, 11, 12, 0, 0, 0, 0, 0, 0, 0,                            // 0x50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                  // 0x70
    // with Shift
    0, 14, '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 16, 15,     // 0x00
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13, 0, 'A', 'S',   // 0x10
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0, '|', 'Z', 'X', 'C', 'V',  // 0x20
    'B', 'N', 'M', '<', '>', '?', 0, '*', 0, ' ', 0, 1, 2, 3, 4, 5,                // 0x30
    6, 7, 8, 9, 10, 0, 0, 19, 25, 21, '-', 23, '5', 24, '+', 20,                   // 0x40
    26, 22, 17, 18, 0, 0, 0, 11, 12, 0, 0, 0, 0, 0, 0, 0,                          // 0x50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                // 0x70
};

static InterruptHandler SavedKeyboardHandler = nullptr;
static uint32_t SavedKeyboardVector = 0;

// A prefix byte (0xE0, 0xE1) has bit 7 set and so counts as the release of 0x60 or 0x61; the byte
// after it is handled as a key of its own.
static void KeyboardInterrupt() {
  const uint8_t data = In8(kKeyboardData);
  const uint8_t scan = data & 0x7F;
  const bool pressed = (data & 0x80) == 0;
  KeyDown[scan] = pressed ? 1 : 0;
  if (pressed) {
    const int shift = (KeyDown[kLeftShift] || KeyDown[kRightShift]) ? 1 : 0;
    if (KeyCodeTable[scan + 128 * shift] != 0) KeyHit = 1;
  }
  EndInterrupt(kKeyboardLine);
}

void InstallKeyboard() {
  SavedKeyboardHandler = GetInterruptHandler(kKeyboardLine);
  SetInterruptHandler(kKeyboardLine, KeyboardInterrupt);
  SavedKeyboardVector = GetRealModeVector(kKeyboardVector);
  SetRealModeVector(kKeyboardVector, RealModeCallback(KeyboardInterrupt));
}

void RestoreKeyboard() {
  SetRealModeVector(kKeyboardVector, SavedKeyboardVector);
  SetInterruptHandler(kKeyboardLine, SavedKeyboardHandler);
}
