// What the demo-sequence tests share: small data files made in code (a first module that passes
// every order the scenes wait for in about twenty seconds, a short second module, a resource file
// of recognisable bytes), a program load that also names the BIOS cursor and the text screen for
// the test to read after the run, a reference run that tells when each order began, and a whole
// show on the files of tests/support/ShowFixture.h with a summary of how it ended.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "tests/support/MachineRun.h"
#include "tests/support/ShowFixture.h"

namespace demotest {

using testsupport::kSecond;
constexpr int kFirstModuleOrders = 33;  // order indices 0 to 32, then the wrap to 0

std::vector<uint8_t> FirstModule();
std::vector<uint8_t> SecondModule();
std::vector<uint8_t> ResourceFile();

// The files a run finds in its data directory; a missing one is left out.
struct Files {
  bool resource = true, first_module = true, second_module = true;
};
void WriteFiles(testsupport::MachineRun& run, const Files& files = {});

// LoadProgram, then the symbols "BiosCursor" (column, row) and "TextScreen" (4000 bytes).
void LoadDemo();

// Prepares a run for the whole demo: files, keep only hashes, watch SongPosition and KeyHit.
void Prepare(testsupport::MachineRun& run, const Files& files = {});

// The DOS and BIOS calls of the run that open, close, switch the mode, print and exit, with the
// handles left out ("open quorvint.dat", "close", "mode 13", "print 1354", "error", "exit 0").
std::vector<std::string> Milestones(testsupport::MachineRun& run);

// When the song first showed each order index (by the refreshes of a run without a key until the
// finale), and when the finale began: the time of the first refresh after the second module was
// opened. Computed once per test process.
struct Timeline {
  std::map<int, machine::TimeNs> order_begins;  // from StartPlayback on
  machine::TimeNs playback_ns = 0;              // first refresh with the song at order 0 row >= 1
  machine::TimeNs finale_ns = 0;
};
const Timeline& ReferenceTimeline();

// The last refresh in mode 0x13, or null.
const testsupport::MachineRun::Frame* LastGraphics(const testsupport::MachineRun& run);

// The power-on state of the timer and of the handlers of lines 0 and 1, from a machine that has
// not run.
struct PowerOn {
  uint16_t divisor;
  InterruptHandler timer, keyboard;
};
PowerOn PowerOnState();

// What a whole show left behind.
struct ShowOutcome {
  int exit_code = -1;
  std::string console;
  std::string errors;
  std::optional<machine::TimeNs> finale_opened_ns;  // when dravok.s3m was opened
  machine::TimeNs last_refresh_ns = 0;
  bool graphics_shown = false;     // the display was switched to mode 0x13 at some time
  uint8_t mode_at_exit = 0x03;     // the mode the display was left in
  bool keyboard_restored = false;  // line 1 has its power-on handler again
  size_t refreshes = 0;
  uint64_t screens = 0;  // a hash over every refresh's hash
};

// Runs LoadProgram and DemoMain with these files, pressing Esc at `key_ns`.
ShowOutcome RunShow(const testsupport::ShowFiles& files, machine::TimeNs key_ns);

}  // namespace demotest
