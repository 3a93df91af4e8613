// Damaged and strange modules on the loader alone: a program loads song.s3m, plays it for two
// seconds and stops. The loader either takes a module and plays it, or ends the program with one
// line naming the file and the reason; never a crash or a read outside the file.
#include <gtest/gtest.h>
#include <xmp.h>

#include <filesystem>
#include <functional>

#include "platform/MusicReset.h"
#include "tests/support/Files.h"
#include "tests/support/MachineRun.h"
#include "tests/support/SongProgram.h"
#include "tests/support/TestSongs.h"

namespace {

using testsupport::kSongFile;

std::vector<uint8_t> BusySong() { return s3m::Write(testsupport::BusyModule()); }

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
  if (card) run.config.sound_card = machine::SoundCardConfig{};
  run.WriteFile(kSongFile, song);
  return {run.Run(&testsupport::LoadSongProgram, &testsupport::PlaySongProgram), run.errors};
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
  ASSERT_EQ(s3m::Validate(testsupport::BusyModule()), "");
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

// A damaged module (found by the fuzzer) after whose first tick the player reports tempo 0, which
// the card driver once divided by: on the card it plays on at the tempo it had.
TEST(ModuleLoader, APlayersTempoOfZeroPlaysOnTheCardAtTheTempoBefore) {
  const std::vector<uint8_t> song = testsupport::ReadBytes(
      std::filesystem::path(QUORVINT_SOURCE_DIR) / "tests/platform/modules/tempo-zero.s3m");
  ASSERT_EQ(song.size(), 237u);
  xmp_context player = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(player, song.data(), static_cast<long>(song.size())), 0);
  xmp_start_player(player, 44100, 0);
  bool zero = false;
  for (int tick = 0; tick < 100 && !zero; ++tick) {
    xmp_play_frame(player);
    xmp_frame_info info;
    xmp_get_frame_info(player, &info);
    zero = info.bpm == 0;
  }
  xmp_end_player(player);
  xmp_release_module(player);
  xmp_free_context(player);
  ASSERT_TRUE(zero) << "the fixture no longer makes the player report tempo 0";
  const LoadOutcome outcome = LoadAndPlay(song, true);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Modules, DamagedModule, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
