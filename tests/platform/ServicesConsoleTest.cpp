// Console text and the return to DOS on the stand-in PC: PrintText stops at the "$", PrintError
// writes one line to standard error, ExitProgram puts the interrupt masks back and ends the run
// with its code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/ServicesFixture.h"

namespace {

using testsupport::MachineRun;

const char* g_text = nullptr;

TEST(ServicesConsole, PrintTextStopsAtTheTerminatorAndErrorsGoToHandleTwo) {
  MachineRun run;
  ASSERT_EQ(run.Run(
                [] {
                  servicestest::LoadServices();
                  static const char text[] = "two\r\nlines\r\n$not shown$";
                  g_text = reinterpret_cast<const char*>(PlaceStatic(sizeof text, text));
                },
                [] {
                  PrintText(g_text);
                  PrintText("a host string DOS cannot see$");
                  PrintError("quorvint: something went wrong");
                  ExitProgram(0);
                }),
            0);
  EXPECT_EQ(run.console, "two\r\nlines\r\n");
  EXPECT_EQ(run.errors, "quorvint: something went wrong\n");
  EXPECT_EQ(servicestest::LogLines(run, "int21 40 "),
            std::vector<std::string>{"handle=2 count=31 -> wrote=31"});
}

uint8_t g_master = 0, g_slave = 0;

std::string Hex(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

TEST(ServicesConsole, ExitRestoresTheMasksSavedAtStartAndGivesTheCode) {
  MachineRun run;
  ASSERT_EQ(run.Run(servicestest::LoadServices,
                    [] {
                      g_master = Startup().master_mask;
                      g_slave = Startup().slave_mask;
                      Out8(0x21, static_cast<uint8_t>(~g_master));  // as a driver would
                      Out8(0xA1, static_cast<uint8_t>(~g_slave));
                      ExitProgram(7);
                    }),
            7);
  const auto& log = run.machine().CallLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"out 21 " + Hex(g_master), "out A1 " + Hex(g_slave),
                                      "int21 4C code=7"}));
}

}  // namespace
