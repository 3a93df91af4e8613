// The demo-sequence tests' data files, program load and reference timeline (DemoFixture.h).
#include "tests/control/DemoFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/ResourceLayout.h"
#include "control/DemoSequence.h"
#include "machine/Api.h"
#include "platform/MusicReset.h"
#include "tests/support/TestSongs.h"

namespace demotest {
namespace {

// One pattern, `orders` times in the list, each playing rows 0 to 30 and then breaking to the next
// order: at speed 1 an order lasts 31 ticks of the silent driver's 50 per second. No notes.
std::vector<uint8_t> BreakingModule(const char* title, int orders) {
  s3m::Module module = testsupport::SquareSong({.title = title, .channels = 1});
  module.patterns.push_back(testsupport::PhrasePattern(1, {.rows = 31, .notes = false}));
  module.orders = testsupport::OrderList({}, 0, orders);
  return s3m::Write(module);
}

}  // namespace

// The four-order module lasts 4 x 31 = 124 ticks, 2.48 seconds at 50 ticks per second, before its
// order list ends.
std::vector<uint8_t> FirstModule() { return BreakingModule("first", kFirstModuleOrders); }
std::vector<uint8_t> SecondModule() { return BreakingModule("second", 4); }

// The product wraps at 32 bits and the mask keeps each byte within 0 to 63, so the contents look
// irregular yet are the same in every run: bytes 0, 1 and 2 are 0, 59 and 55.
std::vector<uint8_t> ResourceFile() {
  std::vector<uint8_t> bytes(kResourceFileBytes);
  for (uint32_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(((i * 2654435761u) >> 13) & 0x3F);
  }
  return bytes;
}

void WriteFiles(testsupport::MachineRun& run, const Files& files) {
  if (files.resource) run.WriteFile("quorvint.dat", ResourceFile());
  if (files.first_module) run.WriteFile("quorvint.s3m", FirstModule());
  if (files.second_module) run.WriteFile("dravok.s3m", SecondModule());
}

void LoadDemo() {
  LoadProgram();
  // Offset 0x450 is where the BIOS keeps the cursor position of text page 0, one byte each for
  // column and row; 0xB8000 is the colour text buffer, 80 x 25 cells of two bytes.
  RegisterSymbol("BiosCursor", LinearPointer(0x450), 2);
  RegisterSymbol("TextScreen", LinearPointer(0xB8000), 4000);
}

void Prepare(testsupport::MachineRun& run, const Files& files) {
  ResetMusic();  // in case an earlier run of this process left the player's state behind
  WriteFiles(run, files);
  run.keep_frames = false;
  // MeasureTimeline reads this watch as watched[0], order byte first and row byte second, so it
  // has to stay the first one added.
  run.Watch("SongPosition", 2);
  run.Watch("KeyHit", 1);
  run.time_limit_ns = 120 * kSecond;
}

// Reduces the call log to the DOS and BIOS calls that mark the show's progress, in call order;
// lines that match no prefix are dropped. A line "int10 00 mode=13" becomes "mode 13".
std::vector<std::string> Milestones(testsupport::MachineRun& run) {
  std::vector<std::string> milestones;
  for (const std::string& line : run.machine().CallLog()) {
    auto after = [&](const char* prefix) -> std::optional<std::string> {
      if (line.rfind(prefix, 0) != 0) return std::nullopt;
      return line.substr(std::strlen(prefix));
    };
    if (auto name = after("int21 3D name=")) {
      milestones.push_back("open " + name->substr(0, name->find(' ')));
    } else if (after("int21 3E ")) {
      milestones.push_back("close");
    } else if (auto mode = after("int10 00 mode=")) {
      milestones.push_back("mode " + *mode);
    } else if (auto length = after("int21 09 length=")) {
      milestones.push_back("print " + *length);
    } else if (after("int21 40 handle=2 ")) {
      // Handle 2 is standard error; writes to other handles leave no milestone.
      milestones.push_back("error");
    } else if (auto code = after("int21 4C code=")) {
      milestones.push_back("exit " + *code);
    }
  }
  return milestones;
}

namespace {

// The reference run. It runs in this process: the program's load gives every program-wide
// variable its initial value again (and Prepare the player's), so the run under test starts as
// if it were the first.
Timeline MeasureTimeline() {
  Timeline t;
  testsupport::MachineRun run;
  Prepare(run);
  run.Key(60 * kSecond, 0x1E);
  run.Run(LoadDemo, DemoMain);
  const std::optional<machine::TimeNs> finale = run.machine().FileOpenedAt("dravok.s3m");
  bool playing = false;
  for (const auto& frame : run.refreshes) {
    const int order = frame.watched[0][0], row = frame.watched[0][1];
    // Row 0 does not count as playing, so playback_ns is the first refresh that shows order 0 at
    // row 1 or later.
    if (!playing && order == 0 && row >= 1) {
      playing = true;
      t.playback_ns = frame.time_ns;
    }
    // Only the first sighting of an order is kept, so the second module starting again at order 0
    // does not overwrite the first module's time.
    if (playing && !t.order_begins.count(order)) t.order_begins[order] = frame.time_ns;
    // Zero means not yet found: this takes the first refresh after the file was opened, and a run
    // that never opens it leaves the field alone.
    if (finale && t.finale_ns == 0 && frame.time_ns > *finale) t.finale_ns = frame.time_ns;
  }
  return t;
}

}  // namespace

const Timeline& ReferenceTimeline() {
  // Measured on the first call only. That call performs a whole run in this process, player reset
  // included, so it belongs before the caller's own Prepare.
  static const Timeline timeline = MeasureTimeline();
  return timeline;
}

// Searches backwards, past any text-mode refreshes at the end of the run. The pointer refers into
// run.refreshes and lasts only as long as that does; it is null if mode 0x13 was never shown.
const testsupport::MachineRun::Frame* LastGraphics(const testsupport::MachineRun& run) {
  for (auto it = run.refreshes.rbegin(); it != run.refreshes.rend(); ++it) {
    if (it->mode == 0x13) return &*it;
  }
  return nullptr;
}

PowerOn PowerOnState() {
  machine::Machine fresh{machine::MachineConfig{}};
  return {fresh.TimerDivisor(), fresh.CurrentHandler(0), fresh.CurrentHandler(1)};
}

ShowOutcome RunShow(const testsupport::ShowFiles& files, machine::TimeNs key_ns) {
  testsupport::MachineRun run;
  run.keep_frames = false;
  if (files.card) run.config.sound_card = machine::SoundCardConfig{};
  run.config.environment = files.environment;
  // The limit moves with the key, leaving the show 30 seconds to end after it.
  run.time_limit_ns = key_ns + 30 * kSecond;
  testsupport::WriteDataDir(run.DataDir(), files);
  run.TypeKey(key_ns, 0x01);
  ShowOutcome outcome;
  outcome.exit_code = run.Run(&LoadProgram, &DemoMain);
  outcome.console = run.console;
  outcome.errors = run.errors;
  outcome.finale_opened_ns = run.machine().FileOpenedAt("dravok.s3m");
  outcome.refreshes = run.refreshes.size();
  for (const testsupport::MachineRun::Frame& frame : run.refreshes) {
    // Each frame's hash is chained onto the result so far, so the order and number of refreshes
    // count as well as their pictures; their times do not.
    outcome.screens = testsupport::MachineRun::Hash(reinterpret_cast<const uint8_t*>(&frame.hash),
                                                    sizeof frame.hash, outcome.screens);
  }
  if (!run.refreshes.empty()) outcome.last_refresh_ns = run.refreshes.back().time_ns;
  for (const std::string& call : run.machine().CallLog()) {
    const size_t at = call.find("int10 00 mode=");
    if (at == std::string::npos) continue;
    // The prefix is 14 characters long and two hex digits follow it. Each mode call overwrites the
    // last, which leaves the final mode, while graphics_shown stays set once 0x13 has been seen.
    outcome.mode_at_exit = static_cast<uint8_t>(std::stoul(call.substr(at + 14, 2), nullptr, 16));
    outcome.graphics_shown = outcome.graphics_shown || outcome.mode_at_exit == 0x13;
  }
  // A machine of the same configuration that never runs supplies the original keyboard handler to
  // compare with.
  const machine::Machine unused(run.config);
  outcome.keyboard_restored = run.machine().CurrentHandler(1) == unused.CurrentHandler(1);
  return outcome;
}

}  // namespace demotest
