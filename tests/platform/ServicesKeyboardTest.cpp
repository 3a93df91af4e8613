// The keyboard on the stand-in PC: which key events set KeyHit (the handler on IRQ 1 with the
// table of codes), the hook through the real-mode vector for keys taken inside a DOS call, and
// putting back what InstallKeyboard replaced.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/ServicesFixture.h"

namespace {

using testsupport::MachineRun;

constexpr machine::TimeNs kMs = 1'000'000;

struct KeyCase {
  const char* what;
  std::vector<uint8_t> bytes;  // set-1 bytes from the keyboard, 1 ms apart
  bool hit;
};

uint8_t g_hit = 0;
uint8_t g_down[128] = {};

// Installs the handler, lets the keys arrive, and keeps what they left.
void TakeKeys() {
  InstallKeyboard();
  for (int i = 0; i < 4; ++i) WaitRetrace();
  g_hit = KeyHit;
  std::memcpy(g_down, KeyDown, sizeof g_down);
  RestoreKeyboard();
  ExitProgram(0);
}

std::vector<int> HeldKeys() {
  std::vector<int> held;
  for (int s = 0; s < 128; ++s) {
    if (g_down[s]) held.push_back(s);
  }
  return held;
}

TEST(ServicesKeyboard, OnlyPressesOfKeysThatYieldACodeSetKeyHit) {
  const std::vector<KeyCase> cases = {
      {"left Shift", {0x2A, 0xAA}, false},
      {"right Shift", {0x36, 0xB6}, false},
      {"Ctrl", {0x1D, 0x9D}, false},
      {"Alt", {0x38, 0xB8}, false},
      {"Caps Lock", {0x3A, 0xBA}, false},
      {"Num Lock", {0x45, 0xC5}, false},
      {"Scroll Lock", {0x46, 0xC6}, false},
      {"right Ctrl and Alt, prefixed", {0xE0, 0x1D, 0xE0, 0x38, 0xE0, 0xB8, 0xE0, 0x9D}, false},
      {"SysRq and the codes past F12", {0x54, 0xD4, 0x59, 0xD9, 0x7F, 0xFF}, false},
      {"releases alone", {0x9E, 0x81, 0x9C, 0xB9}, false},
      {"a prefix alone", {0xE0, 0xE1}, false},
      {"Shift with Ctrl, Alt and the locks", {0x2A, 0x1D, 0x38, 0x3A, 0x45}, false},
      {"A", {0x1E}, true},
      {"Shift A", {0x2A, 0x1E}, true},
      {"right Shift A", {0x36, 0x1E, 0x9E, 0xB6}, true},
      {"Esc", {0x01}, true},
      {"Enter", {0x1C}, true},
      {"Tab", {0x0F}, true},
      {"Backspace", {0x0E}, true},
      {"Space", {0x39}, true},
      {"F1", {0x3B}, true},
      {"F10", {0x44}, true},
      {"F11", {0x57}, true},
      {"F12", {0x58}, true},
      {"keypad 7", {0x47}, true},
      {"keypad minus", {0x4A}, true},
      {"keypad 5", {0x4C}, true},
      {"keypad plus", {0x4E}, true},
      {"keypad 0", {0x52}, true},
      {"keypad point", {0x53}, true},
      {"keypad star", {0x37}, true},
      {"grey Up, prefixed", {0xE0, 0x48}, true},
      {"grey Enter, prefixed", {0xE0, 0x1C}, true},
      {"a key, then Shift alone", {0x10, 0x90, 0x2A}, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    MachineRun run;
    for (size_t i = 0; i < c.bytes.size(); ++i) run.Key((i + 1) * kMs, c.bytes[i]);
    ASSERT_EQ(run.Run(servicestest::LoadServices, TakeKeys), 0);
    EXPECT_EQ(g_hit, c.hit ? 1 : 0);
    // Each byte went through the handler once, and each ended its interrupt.
    EXPECT_EQ(servicestest::LogLines(run, "in 60 ").size(), c.bytes.size());
    EXPECT_EQ(servicestest::LogLines(run, "out 20 20").size(), c.bytes.size());
  }
}

TEST(ServicesKeyboard, KeyDownFollowsPressesAndReleasesAndPrefixesReleaseTheirOwnCode) {
  // Shift down, A down and up, code 0x60 down, then the prefix 0xE0 (a release of 0x60) and 0x48.
  const std::vector<uint8_t> bytes = {0x2A, 0x1E, 0x9E, 0x60, 0xE0, 0x48};
  MachineRun run;
  for (size_t i = 0; i < bytes.size(); ++i) run.Key((i + 1) * kMs, bytes[i]);
  ASSERT_EQ(run.Run(servicestest::LoadServices, TakeKeys), 0);
  EXPECT_EQ(HeldKeys(), (std::vector<int>{0x2A, 0x48}));
}

TEST(ServicesKeyboard, KeysBeforeInstallGoToTheBios) {
  MachineRun run;
  run.TypeKey(1 * kMs, 0x1E);
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      for (int i = 0; i < 8; ++i) WaitRetrace();
                      TakeKeys();
                    }),
            0);
  EXPECT_EQ(g_hit, 0);
}

// A key that falls due while interrupts are off is taken inside the next DOS call, through the
// real-mode vector, by the same handler.
TEST(ServicesKeyboard, KeysDuringADosCallReachTheHandler) {
  MachineRun run;
  run.Key(1 * kMs, 0x1E);
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      InstallKeyboard();
                      DisableInterrupts();
                      for (int i = 0; i < 4; ++i) WaitRetrace();
                      g_down[0] = KeyHit;  // still 0: the interrupt is held back
                      bool failed = false;
                      SeekFile(0, 0, failed);
                      g_hit = KeyHit;
                      RestoreKeyboard();
                      ExitProgram(0);
                    }),
            0);
  EXPECT_EQ(g_down[0], 0);
  EXPECT_EQ(g_hit, 1);
}

InterruptHandler g_before_handler = nullptr, g_installed_handler = nullptr;
uint32_t g_before_vector = 0, g_installed_vector = 0, g_after_vector = 0;

TEST(ServicesKeyboard, RestorePutsBackBothHooksAndNeitherTouchesTheMask) {
  MachineRun run;
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      g_before_handler = GetInterruptHandler(1);
                      g_before_vector = GetRealModeVector(9);
                      InstallKeyboard();
                      g_installed_handler = GetInterruptHandler(1);
                      g_installed_vector = GetRealModeVector(9);
                      RestoreKeyboard();
                      g_after_vector = GetRealModeVector(9);
                      ExitProgram(0);
                    }),
            0);
  EXPECT_NE(g_installed_handler, g_before_handler);
  EXPECT_NE(g_installed_vector, g_before_vector);
  EXPECT_EQ(run.machine().CurrentHandler(1), g_before_handler);
  EXPECT_EQ(g_after_vector, g_before_vector);
  // Only ExitProgram writes the masks.
  const std::vector<std::string> mask_writes = servicestest::LogLines(run, "out 21 ");
  EXPECT_EQ(mask_writes.size(), 1u);
  EXPECT_EQ(servicestest::LogLines(run, "out A1 ").size(), 1u);
}

struct CodeCase {
  uint8_t scan;
  uint8_t plain, shifted;
};

TEST(ServicesKeyboard, CodeTable) {
  const std::vector<CodeCase> cases = {
      {0x01, 14, 14},   {0x02, '1', '!'},  {0x07, '6', '^'}, {0x0B, '0', ')'}, {0x0C, '-', '_'},
      {0x0D, '=', '+'}, {0x0E, 16, 16},    {0x0F, 15, 15},   {0x10, 'q', 'Q'}, {0x1A, '[', '{'},
      {0x1B, ']', '}'}, {0x1C, 13, 13},    {0x1E, 'a', 'A'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
      {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x33, ',', '<'}, {0x34, '.', '>'},
      {0x35, '/', '?'}, {0x37, '*', '*'},  {0x39, ' ', ' '}, {0x3B, 1, 1},     {0x44, 10, 10},
      {0x57, 11, 11},   {0x58, 12, 12},    {0x47, 19, 19},   {0x48, 25, 25},   {0x49, 21, 21},
      {0x4A, '-', '-'}, {0x4B, 23, 23},    {0x4C, '5', '5'}, {0x4D, 24, 24},   {0x4E, '+', '+'},
      {0x4F, 20, 20},   {0x50, 26, 26},    {0x51, 22, 22},   {0x52, 17, 17},   {0x53, 18, 18},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(KeyCodeTable[c.scan], c.plain) << std::hex << int(c.scan);
    EXPECT_EQ(KeyCodeTable[128 + c.scan], c.shifted) << std::hex << int(c.scan);
  }
  // The letters shift to their capitals; the keys that yield nothing do so in both halves.
  for (int s = 0; s < 128; ++s) {
    const uint8_t plain = KeyCodeTable[s], shifted = KeyCodeTable[128 + s];
    if (std::islower(plain)) {
      EXPECT_EQ(shifted, std::toupper(plain)) << std::hex << s;
    }
    EXPECT_EQ(plain == 0, shifted == 0) << std::hex << s;
  }
  int nothing = 0;
  for (int s = 0; s < 128; ++s) nothing += KeyCodeTable[s] == 0;
  // 0x00, Ctrl, both Shifts, Alt, the three locks, 0x54-0x56 and 0x59-0x7F.
  EXPECT_EQ(nothing, 8 + 3 + (0x7F - 0x59 + 1));
}

}  // namespace
