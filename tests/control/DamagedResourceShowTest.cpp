// A damaged quorvint.dat never stops the show: missing, empty, cut inside any entry, longer than
// the layout, random bytes or headers that say something else, the presentation runs through all
// nine scenes, ends at the key and prints the closing text.
#include <gtest/gtest.h>

#include <random>

#include "assets/ResourceLayout.h"
#include "tests/control/DemoFixture.h"
#include "tests/support/ShowFixture.h"

namespace {

using demotest::RunShow;
using demotest::ShowOutcome;
using testsupport::BuiltResourceFile;
using testsupport::ClosingText;
using testsupport::kFinaleReachedNs;
using testsupport::kSecond;
using testsupport::ShowFiles;

struct DamagedFile {
  const char* name;
  std::optional<std::vector<uint8_t>> (*make)();
};
void PrintTo(const DamagedFile& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> Cut(uint32_t size) {
  std::vector<uint8_t> bytes = BuiltResourceFile();
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> Random(uint32_t size) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(1234);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Every record header says something else: another magic, a huge size, other palette and storage
// types.
std::vector<uint8_t> LyingHeaders() {
  std::vector<uint8_t> bytes = BuiltResourceFile();
  for (uint32_t at : {kFirstTextureOffset, kWarpWindowPictureOffset, kSecondTextureOffset,
                      kOpeningPictureOffset, kOpeningWarpPictureOffset, kFlipScenePictureOffset,
                      kFinalePictureOffset, kSecondWarpPictureOffset}) {
    const uint8_t lie[10] = {'X', 'I', 'R', '9', 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x07};
    std::copy(std::begin(lie), std::end(lie), bytes.begin() + at);
  }
  return bytes;
}

const DamagedFile kDamagedFiles[] = {
    {"Missing", [] { return std::optional<std::vector<uint8_t>>(); }},
    {"Empty", [] { return std::optional(std::vector<uint8_t>()); }},
    {"CutInWordMapTable", [] { return std::optional(Cut(kWordMapTableOffset + 70000)); }},
    {"CutInFirstTexture", [] { return std::optional(Cut(kFirstTextureOffset + 5)); }},
    {"CutInWarpWindowPicture", [] { return std::optional(Cut(kWarpWindowPictureOffset + 400)); }},
    {"CutInSecondTexture", [] { return std::optional(Cut(kSecondTextureOffset + 30000)); }},
    {"CutInOpeningPicture", [] { return std::optional(Cut(kOpeningPictureOffset + 778)); }},
    {"CutInOpeningWarpPicture", [] { return std::optional(Cut(kOpeningWarpPictureOffset + 9)); }},
    {"CutInTunnelPlanes", [] { return std::optional(Cut(kTunnelPlanesOffset + 64001)); }},
    {"CutInFlipScenePicture", [] { return std::optional(Cut(kFlipScenePictureOffset + 777)); }},
    {"CutInFinalePicture", [] { return std::optional(Cut(kFinalePictureOffset + 60000)); }},
    {"CutInSecondWarpPicture", [] { return std::optional(Cut(kResourceFileBytes - 1)); }},
    {"Longer",
     [] {
       std::vector<uint8_t> bytes = BuiltResourceFile();
       bytes.resize(kResourceFileBytes + 300000, 0xA5);
       return std::optional(bytes);
     }},
    {"RandomBytes", [] { return std::optional(Random(kResourceFileBytes)); }},
    {"LyingHeaders", [] { return std::optional(LyingHeaders()); }},
};

class DamagedResourceFile : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedResourceFile, TheShowRunsToTheFinaleAndEndsAtTheKey) {
  ShowFiles files;
  files.resource = GetParam().make();
  const ShowOutcome show = RunShow(files, kFinaleReachedNs);
  EXPECT_EQ(show.exit_code, 0);
  EXPECT_EQ(show.errors, "");
  EXPECT_EQ(show.console, ClosingText());
  ASSERT_TRUE(show.finale_opened_ns.has_value());  // all nine scenes ran
  EXPECT_LT(*show.finale_opened_ns, kFinaleReachedNs);
  EXPECT_LT(show.last_refresh_ns, kFinaleReachedNs + kSecond);  // ended at the key
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedResourceFile, ::testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Program load gives every program-wide variable its initial value, so a second show in the same
// process (as the front end's library runs them for tests and benchmarks) runs as the first did.
TEST(TwoShows, TheSecondInOneProcessRunsAsTheFirst) {
  const ShowOutcome first = RunShow({}, kFinaleReachedNs);
  const ShowOutcome second = RunShow({}, kFinaleReachedNs);
  EXPECT_EQ(second.exit_code, first.exit_code);
  EXPECT_EQ(second.console, first.console);
  EXPECT_EQ(second.finale_opened_ns, first.finale_opened_ns);
  EXPECT_EQ(second.screens, first.screens);
}

}  // namespace
