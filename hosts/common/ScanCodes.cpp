// The table from USB key usages to set-1 make codes: the main block, the function keys, the
// modifiers, the keypad, and the extended keys (cursor block, right-hand Ctrl and Alt, keypad
// Enter and slash, the Windows keys) that arrive with 0xE0 in front.
#include "hosts/common/ScanCodes.h"

namespace hosts {
namespace {

// Turns a key's physical position into the bytes a set-1 keyboard sends, in two steps. SetOneCode
// looks the usage up in a constant table and yields a make code with an extended flag, or nothing.
// KeyBytes then spells that pair out as one or two bytes for a press or a release. Nothing is
// remembered between calls, so which keys are down, and any repeats, are the caller's to track.
struct Entry {
  KeyUsage usage;
  uint8_t code;
  // Part of the key's identity, since the code alone is ambiguous: 0x1C is Return without the flag
  // and keypad Enter with it.
  bool extended;
};

// Each usage has one row, so the order of rows does not affect a lookup. Codes may repeat:
// kBackslash and kNonushash both give 0x2B, so the table cannot be reversed to a single usage.
// Every code stays below 0x80, because KeyBytes needs the top bit free to mark a release.
constexpr Entry kTable[] = {
    {KeyUsage::kEscape, 0x01, false},
    {KeyUsage::k1, 0x02, false},
    {KeyUsage::k2, 0x03, false},
    {KeyUsage::k3, 0x04, false},
    {KeyUsage::k4, 0x05, false},
    {KeyUsage::k5, 0x06, false},
    {KeyUsage::k6, 0x07, false},
    {KeyUsage::k7, 0x08, false},
    {KeyUsage::k8, 0x09, false},
    {KeyUsage::k9, 0x0A, false},
    {KeyUsage::k0, 0x0B, false},
    {KeyUsage::kMinus, 0x0C, false},
    {KeyUsage::kEquals, 0x0D, false},
    {KeyUsage::kBackspace, 0x0E, false},
    {KeyUsage::kTab, 0x0F, false},
    {KeyUsage::kQ, 0x10, false},
    {KeyUsage::kW, 0x11, false},
    {KeyUsage::kE, 0x12, false},
    {KeyUsage::kR, 0x13, false},
    {KeyUsage::kT, 0x14, false},
    {KeyUsage::kY, 0x15, false},
    {KeyUsage::kU, 0x16, false},
    {KeyUsage::kI, 0x17, false},
    {KeyUsage::kO, 0x18, false},
    {KeyUsage::kP, 0x19, false},
    {KeyUsage::kLeftbracket, 0x1A, false},
    {KeyUsage::kRightbracket, 0x1B, false},
    {KeyUsage::kReturn, 0x1C, false},
    {KeyUsage::kLctrl, 0x1D, false},
    {KeyUsage::kA, 0x1E, false},
    {KeyUsage::kS, 0x1F, false},
    {KeyUsage::kD, 0x20, false},
    {KeyUsage::kF, 0x21, false},
    {KeyUsage::kG, 0x22, false},
    {KeyUsage::kH, 0x23, false},
    {KeyUsage::kJ, 0x24, false},
    {KeyUsage::kK, 0x25, false},
    {KeyUsage::kL, 0x26, false},
    {KeyUsage::kSemicolon, 0x27, false},
    {KeyUsage::kApostrophe, 0x28, false},
    {KeyUsage::kGrave, 0x29, false},
    {KeyUsage::kLshift, 0x2A, false},
    {KeyUsage::kBackslash, 0x2B, false},
    {KeyUsage::kNonushash, 0x2B, false},
    {KeyUsage::kZ, 0x2C, false},
    {KeyUsage::kX, 0x2D, false},
    {KeyUsage::kC, 0x2E, false},
    {KeyUsage::kV, 0x2F, false},
    {KeyUsage::kB, 0x30, false},
    {KeyUsage::kN, 0x31, false},
    {KeyUsage::kM, 0x32, false},
    {KeyUsage::kComma, 0x33, false},
    {KeyUsage::kPeriod, 0x34, false},
    {KeyUsage::kSlash, 0x35, false},
    {KeyUsage::kRshift, 0x36, false},
    {KeyUsage::kKpMultiply, 0x37, false},
    {KeyUsage::kLalt, 0x38, false},
    {KeyUsage::kSpace, 0x39, false},
    {KeyUsage::kCapslock, 0x3A, false},
    {KeyUsage::kF1, 0x3B, false},
    {KeyUsage::kF2, 0x3C, false},
    {KeyUsage::kF3, 0x3D, false},
    {KeyUsage::kF4, 0x3E, false},
    {KeyUsage::kF5, 0x3F, false},
    {KeyUsage::kF6, 0x40, false},
    {KeyUsage::kF7, 0x41, false},
    {KeyUsage::kF8, 0x42, false},
    {KeyUsage::kF9, 0x43, false},
    {KeyUsage::kF10, 0x44, false},
    {KeyUsage::kNumlockclear, 0x45, false},
    {KeyUsage::kScrolllock, 0x46, false},
    {KeyUsage::kKp7, 0x47, false},
    {KeyUsage::kKp8, 0x48, false},
    {KeyUsage::kKp9, 0x49, false},
    {KeyUsage::kKpMinus, 0x4A, false},
    {KeyUsage::kKp4, 0x4B, false},
    {KeyUsage::kKp5, 0x4C, false},
    {KeyUsage::kKp6, 0x4D, false},
    {KeyUsage::kKpPlus, 0x4E, false},
    {KeyUsage::kKp1, 0x4F, false},
    {KeyUsage::kKp2, 0x50, false},
    {KeyUsage::kKp3, 0x51, false},
    {KeyUsage::kKp0, 0x52, false},
    {KeyUsage::kKpPeriod, 0x53, false},
    {KeyUsage::kNonusbackslash, 0x56, false},
    {KeyUsage::kF11, 0x57, false},
    {KeyUsage::kF12, 0x58, false},
    // Extended keys.
    {KeyUsage::kKpEnter, 0x1C, true},
    {KeyUsage::kRctrl, 0x1D, true},
    {KeyUsage::kKpDivide, 0x35, true},
    {KeyUsage::kPrintscreen, 0x37, true},
    {KeyUsage::kRalt, 0x38, true},
    {KeyUsage::kHome, 0x47, true},
    {KeyUsage::kUp, 0x48, true},
    {KeyUsage::kPageup, 0x49, true},
    {KeyUsage::kLeft, 0x4B, true},
    {KeyUsage::kRight, 0x4D, true},
    {KeyUsage::kEnd, 0x4F, true},
    {KeyUsage::kDown, 0x50, true},
    {KeyUsage::kPagedown, 0x51, true},
    {KeyUsage::kInsert, 0x52, true},
    {KeyUsage::kDelete, 0x53, true},
    {KeyUsage::kLgui, 0x5B, true},
    {KeyUsage::kRgui, 0x5C, true},
    {KeyUsage::kApplication, 0x5D, true},
};

}  // namespace

std::optional<SetOneKey> SetOneCode(KeyUsage usage) {
  // A linear scan in which the first match wins, so a second row for the same usage would never be
  // reached.
  for (const Entry& entry : kTable) {
    if (entry.usage == usage) return SetOneKey{entry.code, entry.extended};
  }
  // Usages without a row, such as kPause, end here, so callers must test the result before passing
  // it to KeyBytes.
  return std::nullopt;
}

std::vector<uint8_t> KeyBytes(SetOneKey key, bool pressed) {
  std::vector<uint8_t> bytes;
  // The prefix goes out on release as well as on press: kUp gives E0 48 going down and E0 C8
  // coming up.
  if (key.extended) bytes.push_back(0xE0);
  // A release is the make code with bit 7 set, so kA sends 1E and then 9E. A code that already had
  // that bit would make both events look the same.
  bytes.push_back(pressed ? key.code : static_cast<uint8_t>(key.code | 0x80));
  return bytes;
}

}  // namespace hosts
