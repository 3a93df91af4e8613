// Host keys to set-1 bytes, for representative keys of each group.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>

#include "hosts/common/ScanCodes.h"

namespace {

// Each row runs through both steps: SetOneCode turns a key into a code and an extended flag, and
// KeyBytes turns those into the bytes of a press or a release. A release is the press code with
// the top bit set, so Escape goes from 0x01 to 0x81; the 0xE0 prefix stays unchanged.
TEST(ScanCodes, RepresentativeKeys) {
  struct Case {
    SDL_Scancode key;
    std::vector<uint8_t> press;
    std::vector<uint8_t> release;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_Q, {0x10}, {0x90}},
      {SDL_SCANCODE_M, {0x32}, {0xB2}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {SDL_SCANCODE_KP_0, {0x52}, {0xD2}},
      {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
      {SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
      {SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
      // The extended keys: their twins' codes behind 0xE0, on the release too.
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
      {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
  };
  for (const Case& c : cases) {
    // The cast works without a table because SDL numbers its scancodes after the USB keyboard
    // usages.
    const auto key = hosts::SetOneCode(static_cast<hosts::KeyUsage>(c.key));
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(key) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(hosts::KeyBytes(*key, true), c.press) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(hosts::KeyBytes(*key, false), c.release) << SDL_GetScancodeName(c.key);
  }
}

TEST(ScanCodes, KeysAPcLacksGiveNothing) {
  for (SDL_Scancode key : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_VOLUMEUP,
                           SDL_SCANCODE_AC_BACK, SDL_SCANCODE_MODE}) {
    EXPECT_FALSE(hosts::SetOneCode(static_cast<hosts::KeyUsage>(key))) << SDL_GetScancodeName(key);
  }
}

// Walks the whole scancode range, unassigned numbers included, so a clash shows up even between
// keys that the table of representative keys leaves out.
TEST(ScanCodes, EveryMakeCodeBelongsToOneKeyPerPrefix) {
  // No two keys share a byte sequence, except the two physical keys a PC keyboard also merges.
  std::map<std::pair<bool, uint8_t>, SDL_Scancode> seen;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const auto key = hosts::SetOneCode(static_cast<hosts::KeyUsage>(sc));
    if (!key) continue;
    EXPECT_GE(key->code, 0x01);
    // The top bit is needed to mark a release, so 0x7F is the largest code that still leaves press
    // and release distinct.
    EXPECT_LE(key->code, 0x7F);
    // The prefix is part of the map key: Return and keypad Enter share 0x1C but differ in the
    // flag. On a clash emplace keeps the earlier entry and reports that nothing was inserted.
    const auto [it, fresh] =
        seen.emplace(std::make_pair(key->extended, key->code), static_cast<SDL_Scancode>(sc));
    if (!fresh) {
      // 0x2B is the one code that may turn up again; the message names the later of the two keys.
      EXPECT_EQ(key->code, 0x2B) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    }
  }
}

}  // namespace
