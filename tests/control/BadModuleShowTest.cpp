// Damaged and strange modules. The loader either takes a module and plays it, or ends the program
// with one line naming the file and the reason; never a crash or a read outside the file. A song
// that never reaches the order a scene waits for keeps that scene running until the key.
#include <gtest/gtest.h>

#include <functional>

#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/MusicReset.h"
#include "platform/Services.h"
#include "tests/support/ShowFixture.h"
#include "tools/s3m/S3mWriter.h"

namespace reliability {
namespace {

constexpr const char* kCard = "ULTRASND=240,5,5,11,11";

// A module with something in every part of the file: three instruments (8- and 16-bit, looped
// and not), three patterns with notes and effects, skip markers in the order list.
s3m::Module BusyModule() {
  s3m::Module module;
  module.title = "busy";
  module.initial_speed = 3;
  module.channels = 6;
  for (int i = 0; i < 3; ++i) {
    s3m::Sample sample;
    sample.name = "s" + std::to_string(i);
    sample.sixteen_bit = i != 1;
    for (int k = 0; k < 40 + 30 * i; ++k)
      sample.data.push_back(static_cast<int16_t>(k * 700 - 9000));
    sample.loop = i == 2;
    sample.loop_begin = 4;
    sample.loop_end = 60;
    module.samples.push_back(sample);
  }
  for (int p = 0; p < 3; ++p) {
    s3m::Pattern pattern(module.channels);
    for (int row = 0; row < 64; row += 3) {
      pattern.at(row, row % 6) = {s3m::Note(3 + p, row % 12), static_cast<uint8_t>(1 + row % 3),
                                  static_cast<uint8_t>(row), 0, 0};
    }
    pattern.at(5, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('D'), 0x0F};
    pattern.at(9, 2) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('A'), 2};
    pattern.at(30, 3) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('T'), 150};
    if (p == 1) pattern.at(40, 4) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('C'), 0x10};
    module.patterns.push_back(pattern);
  }
  module.orders = {0, s3m::kOrderSkip, 1, 2, 1, s3m::kOrderEnd};
  return module;
}
std::vector<uint8_t> BusySong() { return s3m::Write(BusyModule()); }

// ---- The loader on its own: load, play two seconds, stop --------------------------------------

const char* g_name = nullptr;

void LoadSongProgram() {
  PlaceServices();
  g_name = reinterpret_cast<const char*>(PlaceStatic(9, "song.s3m"));
}

void PlaySongProgram() {
  SelectDriver(DetectSoundDevice());
  InitDriver();
  LoadModule(g_name);
  StartPlayback();
  for (int i = 0; i < 140; ++i) WaitRetrace();
  StopPlayback();
  ShutdownDriver();
  ExitProgram(0);
}

struct LoadOutcome {
  int exit_code;
  std::string errors;
};

LoadOutcome LoadAndPlay(const std::vector<uint8_t>& song, bool card) {
  ResetMusic();
  testsupport::MachineRun run;
  run.keep_frames = false;
  run.config.trace_calls = false;
  // A small machine: a fresh one is cleared for every load, and the sanitizers pay for each byte.
  run.config.memory_bytes = 2u << 20;
  run.config.high_pool_bytes = 768u << 10;
  if (card) run.config.environment = {kCard};
  run.WriteFile("song.s3m", song);
  return {run.Run(&LoadSongProgram, &PlaySongProgram), run.errors};
}

// Either it played, or it ended with the loader's one line.
void ExpectCleanEnding(const LoadOutcome& outcome, const std::string& what) {
  if (outcome.exit_code == 0) {
    EXPECT_EQ(outcome.errors, "") << what;
    return;
  }
  EXPECT_EQ(outcome.exit_code, 3) << what;
  EXPECT_EQ(outcome.errors.rfind("quorvint: cannot load song.s3m: ", 0), 0u)
      << what << ": " << outcome.errors;
  EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << what;
}

TEST(ModuleLoader, EveryCutOfAModuleEitherPlaysOrEndsWithOneLine) {
  ASSERT_EQ(s3m::Validate(BusyModule()), "");
  const std::vector<uint8_t> song = BusySong();
  // Every cut through the header, the order list and the parapointers, then every 7th byte; the
  // drivers take turns.
  int played = 0;
  for (size_t size = 0; size < song.size(); size += size < 128 ? 1 : 7) {
    const std::vector<uint8_t> cut(song.begin(), song.begin() + static_cast<long>(size));
    const bool card = size % 2 == 1;
    const LoadOutcome outcome = LoadAndPlay(cut, card);
    ExpectCleanEnding(outcome, "cut at " + std::to_string(size) + (card ? " (card)" : ""));
    played += outcome.exit_code == 0;
    if (HasFailure()) return;
  }
  EXPECT_EQ(LoadAndPlay(song, true).exit_code, 0);
  EXPECT_GT(played, 0);  // cuts inside the sample data still load
}

// Little-endian 16-bit field of the header.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Header fields: order count at 32, instrument count at 34, pattern count at 36; the order list at
// 96, then the instruments' parapointers, then the patterns'.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
};
void PrintTo(const Damage& c, std::ostream* out) { *out << c.name; }

const Damage kDamages[] = {
    {"SignatureMissing", [](auto& b) { b[44] = 'X'; }},
    {"TypeNot16", [](auto& b) { b[29] = 17; }},
    {"OrderCountPastTheFile", [](auto& b) { Put16(b, 32, 255); }},
    {"OrderCountHuge", [](auto& b) { Put16(b, 32, 60000); }},
    {"InstrumentCountHuge", [](auto& b) { Put16(b, 34, 65535); }},
    {"PatternCountHuge", [](auto& b) { Put16(b, 36, 65535); }},
    {"AllCountsHuge",
     [](auto& b) {
       Put16(b, 32, 65535);
       Put16(b, 34, 65535);
       Put16(b, 36, 65535);
     }},
    {"InstrumentPointerPastTheEnd",
     [](auto& b) { Put16(b, 96 + Get16(b, 32), static_cast<uint16_t>(b.size() / 16 + 40)); }},
    {"PatternPointerPastTheEnd",
     [](auto& b) {
       Put16(b, 96 + Get16(b, 32) + 2 * Get16(b, 34), static_cast<uint16_t>(b.size() / 16 + 3));
     }},
    {"PointersAllFF",
     [](auto& b) {
       const size_t first = 96 + Get16(b, 32);
       for (size_t i = first; i < first + 2 * (Get16(b, 34) + Get16(b, 36)); ++i) b[i] = 0xFF;
     }},
    {"PatternPointerAtTheHeader",
     [](auto& b) { Put16(b, 96 + Get16(b, 32) + 2 * Get16(b, 34), 0); }},
    {"SampleDataPastTheEnd",
     [](auto& b) {
       // The first instrument's memory segment (bytes 13 to 15 of its header).
       const size_t header = 16 * Get16(b, 96 + Get16(b, 32));
       b[header + 13] = 0xFF;
       b[header + 14] = 0xFF;
       b[header + 15] = 0x7F;
     }},
    {"SampleLengthHuge",
     [](auto& b) {
       const size_t header = 16 * Get16(b, 96 + Get16(b, 32));
       for (size_t i = header + 16; i < header + 20; ++i) b[i] = 0xFF;
     }},
    {"PackedPatternLengthHuge",
     [](auto& b) {
       const size_t pattern = 16 * Get16(b, 96 + Get16(b, 32) + 2 * Get16(b, 34));
       Put16(b, pattern, 65535);
     }},
    {"OrdersNameMissingPatterns",
     [](auto& b) {
       for (size_t i = 96; i < 96 + static_cast<size_t>(Get16(b, 32)) - 1; ++i) b[i] = 200;
     }},
    {"OnlyMarkersInTheOrderList",
     [](auto& b) {
       for (size_t i = 96; i < 96 + static_cast<size_t>(Get16(b, 32)); ++i) b[i] = 254;
     }},
    {"SpeedAndTempoZero",
     [](auto& b) {
       b[49] = 0;
       b[50] = 0;
     }},
    {"SpeedAndTempoAtMost",
     [](auto& b) {
       b[49] = 255;
       b[50] = 255;
     }},
    {"ChannelSettingsAllUnused", [](auto& b) { std::fill(b.begin() + 64, b.begin() + 96, 0xFF); }},
    {"GlobalAndMasterVolumeAtMost",
     [](auto& b) {
       b[48] = 255;
       b[51] = 255;
     }},
};

class DamagedModule : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedModule, EitherPlaysOrEndsWithOneLine) {
  std::vector<uint8_t> song = BusySong();
  GetParam().apply(song);
  for (const bool card : {false, true}) {
    const LoadOutcome outcome = LoadAndPlay(song, card);
    ExpectCleanEnding(outcome, card ? "card" : "silent");
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, DamagedModule, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The modules of the show -------------------------------------------------------------------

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
  for (const char* environment : {"", kCard}) {
    ShowFiles files;
    files.first_song = GetParam().make();
    if (*environment != '\0') files.environment = {environment};
    const ShowOutcome show = RunShow(files, kFinaleReachedNs);
    EXPECT_EQ(show.exit_code, 3) << environment;
    EXPECT_EQ(show.errors,
              std::string("quorvint: cannot load quorvint.s3m: ") + GetParam().reason + "\n")
        << environment;
    EXPECT_EQ(show.console, "") << environment;
    EXPECT_FALSE(show.graphics_shown) << environment;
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
  pattern.at(31, 0) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('C'), 0};
  module.patterns.push_back(pattern);
  module.orders.assign(static_cast<size_t>(count), 0);
  module.orders.push_back(s3m::kOrderEnd);
  return module;
}

// `count` orders of that pattern; the last plays a copy with `command` at `row`.
s3m::Module EndingWith(int count, int row, char command, uint8_t info) {
  s3m::Module module = Orders(count);
  module.patterns.push_back(module.patterns[0]);
  module.patterns[1].at(row, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command(command), info};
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
       m.patterns[0].at(0, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('B'), 0};
       return m;
     }},
    // Every pattern breaks at its first row: row 0 of the next order, for ever.
    {"BreaksAtOnceForEver",
     [] {
       s3m::Module m = Orders(40);
       m.patterns[0].at(0, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('C'), 0};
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
}  // namespace reliability
