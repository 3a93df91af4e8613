// The display services on the stand-in PC: the mode switch clears what the scenes leave, the
// border colour goes through the attribute controller whatever state it was in, the palette is
// one burst to the DAC, and WaitRetrace returns at the start of a retrace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/platform/ServicesFixture.h"

namespace {

using testsupport::MachineRun;

bool g_cleared = false;
bool g_screen_at_window = false;

std::vector<uint8_t> Grey() { return std::vector<uint8_t>(768, 40); }

TEST(ServicesDisplay, ModeSwitchClearsScreenBorderAndPalette) {
  MachineRun run;
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      SetVideoMode(0x13);
                      g_screen_at_window = Screen == LinearPointer(kScreenAddress);
                      std::memset(Screen, 7, 64000);
                      SetBorderColour(9);
                      UploadPalette(Grey().data());
                      WaitRetrace();
                      SetVideoMode(0x13);
                      g_cleared =
                          std::all_of(Screen, Screen + 64000, [](uint8_t p) { return p == 0; });
                      WaitRetrace();
                      ExitProgram(0);
                    }),
            0);
  EXPECT_TRUE(g_screen_at_window);
  EXPECT_TRUE(g_cleared);
  ASSERT_GE(run.refreshes.size(), 2u);
  const auto& before = run.refreshes[run.refreshes.size() - 2];
  const auto& after = run.refreshes.back();
  EXPECT_EQ(before.border, 9);
  EXPECT_EQ(before.dac, Grey());
  EXPECT_EQ(before.screen[12345], 7);
  EXPECT_EQ(after.mode, 0x13);
  EXPECT_EQ(after.border, 0);
  EXPECT_NE(after.dac, Grey());
  EXPECT_EQ(after.screen, std::vector<uint8_t>(64000, 0));
  EXPECT_EQ(servicestest::LogLines(run, "int10 00 "),
            (std::vector<std::string>{"mode=13", "mode=13"}));
}

TEST(ServicesDisplay, BorderColourResetsTheAttributeControllerFirst) {
  MachineRun run;
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      SetVideoMode(0x13);
                      Out8(0x3C0, 0x20);  // an index write: the controller now expects data
                      SetBorderColour(5);
                      WaitRetrace();
                      ExitProgram(0);
                    }),
            0);
  ASSERT_FALSE(run.refreshes.empty());
  EXPECT_EQ(run.refreshes.back().border, 5);
  EXPECT_EQ(servicestest::LogLines(run, "out 3C0 "), (std::vector<std::string>{"20", "31", "05"}));
}

machine::TimeNs g_first = 0, g_second = 0;

TEST(ServicesDisplay, WaitRetraceDuringARetraceWaitsForTheNextOne) {
  MachineRun run;
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      SetVideoMode(0x13);
                      WaitRetrace();
                      g_first = servicestest::Now();
                      WaitRetrace();  // still in the retrace that just began
                      g_second = servicestest::Now();
                      ExitProgram(0);
                    }),
            0);
  const uint64_t k = g_first * machine::kRefreshDen / (machine::kRefreshNum * 1000000000ull);
  const uint64_t start = machine::RefreshTime(k) == g_first ? k : k + 1;
  EXPECT_EQ(g_first, machine::RefreshTime(start));
  EXPECT_EQ(g_second, machine::RefreshTime(start + 1));
}

}  // namespace
