// The show's two modules damaged, and songs that never reach the order a scene waits for. A module
// the loader refuses ends the show with one line naming the file and the reason, before the display
// is switched for the first, with the machine put back for the second; a song that never reaches
// the order a scene waits for keeps that scene running until the key.
#include <gtest/gtest.h>

#include <optional>

#include "tests/control/DemoFixture.h"
#include "tests/support/ShowFixture.h"
#include "tests/support/TestSongs.h"

namespace {

using demotest::RunShow;
using demotest::ShowOutcome;
using testsupport::BusyModule;
using testsupport::ClosingText;
using testsupport::EffectCell;
using testsupport::kFinaleReachedNs;
using testsupport::kSecond;
using testsupport::ShowFiles;

std::vector<uint8_t> BusySong() { return s3m::Write(BusyModule()); }

std::vector<uint8_t> CutSong() {
  std::vector<uint8_t> song = BusySong();
  song.resize(120);
  return song;
}

struct BadShowModule {
  const char* name;
  std::optional<std::vector<uint8_t>> (*make)();
  const char* reason;
};
void PrintTo(const BadShowModule& c, std::ostream* out) { *out << c.name; }

const BadShowModule kBadShowModules[] = {
    {"Missing", [] { return std::optional<std::vector<uint8_t>>(); }, "cannot open the file"},
    {"Empty", [] { return std::optional(std::vector<uint8_t>()); }, "the file is empty"},
    {"Text", [] { return std::optional(std::vector<uint8_t>(3000, 'x')); }, "not an S3M module"},
    {"CutInTheParapointers", [] { return std::optional(CutSong()); }, "the module is damaged"},
};

class BadFirstModule : public ::testing::TestWithParam<BadShowModule> {};

// At start-up nothing has been touched but the driver: one line, and the display never switched.
TEST_P(BadFirstModule, EndsBeforeTheDisplayIsSwitched) {
  for (const bool card : {false, true}) {
    ShowFiles files;
    files.first_song = GetParam().make();
    files.card = card;
    const ShowOutcome show = RunShow(files, kFinaleReachedNs);
    const char* driver = card ? "card" : "silent";
    EXPECT_EQ(show.exit_code, 3) << driver;
    EXPECT_EQ(show.errors,
              std::string("quorvint: cannot load quorvint.s3m: ") + GetParam().reason + "\n")
        << driver;
    EXPECT_EQ(show.console, "") << driver;
    EXPECT_FALSE(show.graphics_shown) << driver;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, BadFirstModule, ::testing::ValuesIn(kBadShowModules),
                         [](const auto& info) { return std::string(info.param.name); });

class BadSecondModule : public ::testing::TestWithParam<BadShowModule> {};

// In the finale the machine is put back first: text mode, keyboard, the line in place of the
// closing text.
TEST_P(BadSecondModule, EndsInTheFinaleWithTheMachinePutBack) {
  ShowFiles files;
  files.second_song = GetParam().make();
  const ShowOutcome show = RunShow(files, kFinaleReachedNs + 60 * kSecond);
  EXPECT_EQ(show.exit_code, 3);
  EXPECT_EQ(show.errors,
            std::string("quorvint: cannot load dravok.s3m: ") + GetParam().reason + "\n");
  EXPECT_EQ(show.console, "");
  EXPECT_TRUE(show.graphics_shown);
  EXPECT_EQ(show.mode_at_exit, 0x03);
  EXPECT_TRUE(show.keyboard_restored);
  EXPECT_GT(show.last_refresh_ns, 20 * kSecond);      // the scenes before the finale ran
  EXPECT_LT(show.last_refresh_ns, kFinaleReachedNs);  // and it did not wait for the key
}

INSTANTIATE_TEST_SUITE_P(Modules, BadSecondModule, ::testing::ValuesIn(kBadShowModules),
                         [](const auto& info) { return std::string(info.param.name); });

// Songs whose order index never reaches what a scene waits for: that scene runs until the key.
s3m::Module Orders(int count) {
  s3m::Module module;
  module.initial_speed = 1;
  module.channels = 2;
  s3m::Pattern pattern(module.channels);
  pattern.at(31, 0) = EffectCell('C');
  module.patterns.push_back(pattern);
  module.orders.assign(static_cast<size_t>(count), 0);
  module.orders.push_back(s3m::kOrderEnd);
  return module;
}

// `count` orders of that pattern; the last plays a copy with `command` at `row`.
s3m::Module EndingWith(int count, int row, char command, uint8_t info) {
  s3m::Module module = Orders(count);
  module.patterns.push_back(module.patterns[0]);
  module.patterns[1].at(row, 1) = EffectCell(command, info);
  module.orders[static_cast<size_t>(count - 1)] = 1;
  return module;
}

struct StuckSong {
  const char* name;
  s3m::Module (*make)();
};
void PrintTo(const StuckSong& c, std::ostream* out) { *out << c.name; }

const StuckSong kStuckSongs[] = {
    // Order 0 jumps to itself at row 0: the row never reaches 25 (Scene 2's still picture).
    {"JumpsToItselfAtOnce",
     [] {
       s3m::Module m = Orders(1);
       m.patterns[0].at(0, 1) = EffectCell('B');
       return m;
     }},
    // Every pattern breaks at its first row: row 0 of the next order, for ever.
    {"BreaksAtOnceForEver",
     [] {
       s3m::Module m = Orders(40);
       m.patterns[0].at(0, 1) = EffectCell('C');
       return m;
     }},
    // Three orders: the index never reaches 4 (Scene 2's band).
    {"ThreeOrders", [] { return Orders(3); }},
    // Ten orders: Scene 4 waits for 12.
    {"TenOrders", [] { return Orders(10); }},
    // Order 6 jumps back to order 2: Scene 3 waits for 8.
    // Order 5 jumps back to order 2: Scene 3 waits for 8.
    {"JumpsBackFromFiveToTwo", [] { return EndingWith(6, 20, 'B', 2); }},
    // The last order jumps to itself: Scene 8 waits for the wrap to 0.
    {"LastOrderJumpsToItself", [] { return EndingWith(33, 10, 'B', 32); }},
};

class StuckSongShow : public ::testing::TestWithParam<StuckSong> {};

TEST_P(StuckSongShow, TheWaitingSceneRunsUntilTheKey) {
  ShowFiles files;
  files.first_song = s3m::Write(GetParam().make());
  const machine::TimeNs key_ns = 40 * kSecond;
  const ShowOutcome show = RunShow(files, key_ns);
  EXPECT_EQ(show.exit_code, 0);
  EXPECT_EQ(show.errors, "");
  EXPECT_EQ(show.console, ClosingText());
  EXPECT_FALSE(show.finale_opened_ns.has_value());
  EXPECT_GE(show.last_refresh_ns, key_ns);
  EXPECT_LT(show.last_refresh_ns, key_ns + kSecond);
}

INSTANTIATE_TEST_SUITE_P(Songs, StuckSongShow, ::testing::ValuesIn(kStuckSongs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
