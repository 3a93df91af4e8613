// A regression check of the whole show: a short show on small data made here (a patterned resource
// file, a first song that passes every order a scene waits for in under two seconds, a one-order
// second song) with the silent driver, whose trace must equal tests/expected/fixture-show-trace.txt
// line for line. Any change to what a refresh shows or when shows up here; a deliberate one
// rewrites the file with
//   QUORVINT_UPDATE_GOLDEN=1 build/bin/quorvint-tests-e2e --gtest_filter='GoldenTrace.*'
// and commits it with the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "assets/ResourceLayout.h"
#include "tests/e2e/ShowPictures.h"
#include "tests/e2e/ShowRun.h"
#include "tests/support/TestSongs.h"

namespace e2e {
namespace {

using testsupport::OrderList;
using testsupport::PhrasePattern;
using testsupport::SquareSong;

// Every byte from a fixed pseudo-random sequence; the palettes stay within 6 bits.
std::vector<uint8_t> FixtureResourceFile() {
  std::vector<uint8_t> bytes(kResourceFileBytes);
  uint32_t state = 2024;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  for (uint32_t record : {kFirstTextureOffset, kWarpWindowPictureOffset, kSecondTextureOffset,
                          kOpeningPictureOffset, kOpeningWarpPictureOffset, kFlipScenePictureOffset,
                          kFinalePictureOffset, kSecondWarpPictureOffset}) {
    for (uint32_t i = 0; i < kPaletteBytes; ++i) bytes[PaletteOf(record) + i] &= 63;
  }
  return bytes;
}

// One row a tick. Order 0 plays rows 0 to 25 (Scene 2's still picture waits for row 25); every
// later order plays rows 0 and 1, so orders 4 to 33 pass in 1.2 s; then the song wraps to order 0.
std::vector<uint8_t> FixtureFirstSong() {
  s3m::Module module = SquareSong({.title = "e2e fixture", .channels = 2});
  module.patterns = {PhrasePattern(2, {.rows = 26}), PhrasePattern(2, {.rows = 2, .semitone = 7})};
  module.orders = OrderList({0}, 1, 33);
  EXPECT_EQ(s3m::Validate(module), "");
  return s3m::Write(module);
}

std::vector<uint8_t> FixtureSecondSong() {
  s3m::Module module = SquareSong({.title = "e2e finale", .channels = 1, .speed = 6});
  module.patterns = {PhrasePattern(1, {.octave = 5})};
  module.orders = OrderList({0});
  EXPECT_EQ(s3m::Validate(module), "");
  return s3m::Write(module);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(GoldenTrace, FixtureShowMatchesItsRecordedTrace) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  WriteBytes(data / "quorvint.dat", FixtureResourceFile());
  WriteBytes(data / "quorvint.s3m", FixtureFirstSong());
  WriteBytes(data / "dravok.s3m", FixtureSecondSong());
  const ShowOutcome show =
      RunShow({"--sound", "off", "--key-at", "6.5"}, dir.path() / "show", data);
  ASSERT_EQ(show.exit_code, 0) << show.err;

  // The fixture still takes the show through all nine scenes and into the finale's key.
  std::vector<int> seen;
  for (int scene : TellScenes(show.trace, ShowData(data))) {
    if (seen.empty() || seen.back() != scene) seen.push_back(scene);
  }
  ASSERT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  const std::string trace = ReadText(show.record_dir / "trace.txt");
  const fs::path golden =
      fs::path(QUORVINT_SOURCE_DIR) / "tests" / "expected" / "fixture-show-trace.txt";
  if (std::getenv("QUORVINT_UPDATE_GOLDEN") != nullptr) {
    WriteBytes(golden, std::vector<uint8_t>(trace.begin(), trace.end()));
    GTEST_SKIP() << "wrote " << golden;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing";
  const std::vector<std::string> got = Lines(trace);
  const std::vector<std::string> want = Lines(ReadText(golden));
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    ASSERT_EQ(got[i], want[i]) << "first difference at line " << i + 1 << " of " << golden
                               << "; if the change is meant, rewrite it with "
                                  "QUORVINT_UPDATE_GOLDEN=1 (see tests/expected/README.md)";
  }
  EXPECT_EQ(got.size(), want.size());
}

}  // namespace
}  // namespace e2e
