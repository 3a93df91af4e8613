// Host keys to the bytes a PC keyboard controller delivers: set-1 scan codes by physical key
// position, never text input, with the 0xE0 prefix for the extended keys. Keys are named by their
// USB usage on the keyboard page, which SDL's scancodes and the page's key codes both map to.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace hosts {

// The keys a PC keyboard has, by USB usage (keyboard page 7).
enum class KeyUsage : uint16_t {
  kA = 0x04,
  kB = 0x05,
  kC = 0x06,
  kD = 0x07,
  kE = 0x08,
  kF = 0x09,
  kG = 0x0A,
  kH = 0x0B,
  kI = 0x0C,
  kJ = 0x0D,
  kK = 0x0E,
  kL = 0x0F,
  kM = 0x10,
  kN = 0x11,
  kO = 0x12,
  kP = 0x13,
  kQ = 0x14,
  kR = 0x15,
  kS = 0x16,
  kT = 0x17,
  kU = 0x18,
  kV = 0x19,
  kW = 0x1A,
  kX = 0x1B,
  kY = 0x1C,
  kZ = 0x1D,
  k1 = 0x1E,
  k2 = 0x1F,
  k3 = 0x20,
  k4 = 0x21,
  k5 = 0x22,
  k6 = 0x23,
  k7 = 0x24,
  k8 = 0x25,
  k9 = 0x26,
  k0 = 0x27,
  kReturn = 0x28,
  kEscape = 0x29,
  kBackspace = 0x2A,
  kTab = 0x2B,
  kSpace = 0x2C,
  kMinus = 0x2D,
  kEquals = 0x2E,
  kLeftbracket = 0x2F,
  kRightbracket = 0x30,
  kBackslash = 0x31,
  kNonushash = 0x32,
  kSemicolon = 0x33,
  kApostrophe = 0x34,
  kGrave = 0x35,
  kComma = 0x36,
  kPeriod = 0x37,
  kSlash = 0x38,
  kCapslock = 0x39,
  kF1 = 0x3A,
  kF2 = 0x3B,
  kF3 = 0x3C,
  kF4 = 0x3D,
  kF5 = 0x3E,
  kF6 = 0x3F,
  kF7 = 0x40,
  kF8 = 0x41,
  kF9 = 0x42,
  kF10 = 0x43,
  kF11 = 0x44,
  kF12 = 0x45,
  kPrintscreen = 0x46,
  kScrolllock = 0x47,
  kPause = 0x48,  // no set-1 code of its own: a host key
  kInsert = 0x49,
  kHome = 0x4A,
  kPageup = 0x4B,
  kDelete = 0x4C,
  kEnd = 0x4D,
  kPagedown = 0x4E,
  kRight = 0x4F,
  kLeft = 0x50,
  kDown = 0x51,
  kUp = 0x52,
  kNumlockclear = 0x53,
  kKpDivide = 0x54,
  kKpMultiply = 0x55,
  kKpMinus = 0x56,
  kKpPlus = 0x57,
  kKpEnter = 0x58,
  kKp1 = 0x59,
  kKp2 = 0x5A,
  kKp3 = 0x5B,
  kKp4 = 0x5C,
  kKp5 = 0x5D,
  kKp6 = 0x5E,
  kKp7 = 0x5F,
  kKp8 = 0x60,
  kKp9 = 0x61,
  kKp0 = 0x62,
  kKpPeriod = 0x63,
  kNonusbackslash = 0x64,
  kApplication = 0x65,
  kLctrl = 0xE0,
  kLshift = 0xE1,
  kLalt = 0xE2,
  kLgui = 0xE3,
  kRctrl = 0xE4,
  kRshift = 0xE5,
  kRalt = 0xE6,
  kRgui = 0xE7,
};

struct SetOneKey {
  uint8_t code = 0;       // make code, 0x01 to 0x7F
  bool extended = false;  // sent after an 0xE0 prefix byte
  bool operator==(const SetOneKey&) const = default;
};

// The key's set-1 code; nothing for keys a PC keyboard lacks.
std::optional<SetOneKey> SetOneCode(KeyUsage usage);

// The bytes for a press (make code) or a release (code | 0x80), each with its prefix.
std::vector<uint8_t> KeyBytes(SetOneKey key, bool pressed);

}  // namespace hosts
