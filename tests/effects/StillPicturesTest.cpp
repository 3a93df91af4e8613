// Scenes 6 and 9 on the virtual clock: the half turn and its two waits on exact order indices, and
// the finale's swap of modules around the resource file, its new song position and its key wait.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "assets/ResourceLayout.h"
#include "effects/Scenes.h"
#include "platform/Music.h"
#include "platform/Services.h"
#include "tests/effects/SceneRig.h"

namespace {

using scenetest::Dac;
using scenetest::Same;
using scenetest::Slice;
using scenetest::TheOutcome;

// The fixture, with the flip scene's picture pixel j holding j mod 256.
std::vector<uint8_t> FlipFixture() {
  std::vector<uint8_t> file = scenetest::ResourceFixture();
  for (uint32_t j = 0; j < 64000; ++j) file[kFlipScenePictureOffset + 778 + j] = j % 256;
  return file;
}

const std::vector<uint8_t> kFlipFile = FlipFixture();
const std::vector<uint8_t> kPicture = Slice(kFlipFile, kFlipScenePictureOffset + 778, 64000);

std::vector<uint8_t> Turned(const std::vector<uint8_t>& picture) {
  std::vector<uint8_t> screen(64000, 0);
  for (uint32_t k = 1; k < 64000; ++k) screen[k] = picture[64000 - k];
  return screen;
}

// When the scenes returned, counted as the step times are: within the interval after frame n.
machine::TimeNs After(int n) {
  return machine::RefreshTime(TheOutcome().first_refresh + n - 1) + scenetest::kHalfRefreshNs;
}

struct FlipCase {
  const char* name;
  std::vector<scenetest::SongStep> song;
  std::vector<scenetest::KeyPress> keys;
  int turned_from;  // the first refresh showing the turned picture; 0: never
  int ends_after;   // it returns in the interval after this refresh
};

void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }

class FlipPicture : public testing::TestWithParam<FlipCase> {};

TEST_P(FlipPicture, TurnsAtOrderTwentyTwoAndEndsAtTwentyFour) {
  const FlipCase& c = GetParam();
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, kFlipFile,
                              {.scenes = {RunFlipPicture},
                               .song = c.song,
                               .keys = c.keys,
                               .before = [] { SetBorderColour(9); }}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_GE(out.end_ns, After(c.ends_after));
  EXPECT_LT(out.end_ns, After(c.ends_after) + 1'500'000);

  const std::vector<uint8_t> turned = Turned(kPicture);
  for (int n = 1; n <= c.ends_after; ++n) {
    const auto* shown = scenetest::ShownFrame(run, n);
    ASSERT_NE(shown, nullptr);
    const bool is_turned = c.turned_from > 0 && n >= c.turned_from;
    EXPECT_TRUE(Same(shown->screen, is_turned ? turned : kPicture)) << "refresh " << n;
    EXPECT_TRUE(Same(shown->dac, Dac(Slice(kFlipFile, kFlipScenePictureOffset + 10, 768))));
    EXPECT_EQ(shown->border, 0);
  }
  EXPECT_TRUE(Same(out.screen, c.turned_from > 0 ? turned : kPicture));
  if (c.turned_from > 0) {
    // A half turn moved one pixel right: picture column 0 wraps to the left edge a row lower.
    EXPECT_EQ(out.screen[0], 0);
    EXPECT_EQ(out.screen[1], 255);
    EXPECT_EQ(out.screen[319], 193);
    EXPECT_EQ(out.screen[320], 192);
    EXPECT_EQ(out.screen[63999], 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlipPicture,
    testing::Values(FlipCase{"InOrder", {{0, 21, 0}, {2, 22, 0}, {4, 24, 0}}, {}, 2, 4},
                    // Past 22 on entry: the picture stays until 22 comes round again; an early 24
                    // does not end the first wait.
                    FlipCase{"PastTwentyTwoOnEntry",
                             {{0, 23, 0}, {3, 24, 0}, {5, 0, 0}, {7, 22, 0}, {9, 24, 0}},
                             {},
                             7,
                             9},
                    FlipCase{"KeyWithTheFirstPicture", {{0, 21, 0}, {4, 22, 0}}, {{2}}, 0, 2},
                    FlipCase{"KeyWithTheTurnedPicture", {{0, 22, 0}}, {{3}}, 1, 3}),
    scenetest::CaseName());

// The finale entered at a position the first module reached; no time passes until its wait.
void FinaleFromOrderFive() {
  SongPosition.OrderIndex = 5;
  SongPosition.Row = 17;
  RunFinale();
}

int LogIndex(testsupport::MachineRun& run, const std::string& text, int from = 0) {
  const std::vector<std::string>& log = run.machine().CallLog();
  for (int i = from; i < static_cast<int>(log.size()); ++i) {
    if (log[i].find(text) != std::string::npos) return i;
  }
  return -1;
}

TEST(Finale, SwapsTheModuleAroundTheResourceFileAndCountsFromZero) {
  testsupport::MachineRun run;
  const std::vector<uint8_t> file = scenetest::ResourceFixture();
  // The key is set while the finale loads: its wait ends at the first test.
  ASSERT_EQ(scenetest::RunRig(run, file,
                              {.scenes = {FinaleFromOrderFive}, .keys = {{0}}, .real_music = true}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.end_ns, machine::RefreshTime(out.first_refresh));
  EXPECT_EQ(out.order, 0);
  EXPECT_EQ(out.row, 0);
  EXPECT_TRUE(Same(out.screen, Slice(file, kFinalePictureOffset + 778, 64000)));
  const auto* shown = scenetest::RefreshAt(run, out.end_refresh);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(Same(shown->dac, Dac(Slice(file, kFinalePictureOffset + 10, 768))));
  EXPECT_EQ(shown->border, 0);

  // The resource file is closed before the second module loads and opened again after it.
  const int resource = LogIndex(run, "int21 3D name=quorvint.dat");
  const int module = LogIndex(run, "int21 3D name=dravok.s3m", resource);
  ASSERT_GT(resource, 0);
  ASSERT_GT(module, resource);
  EXPECT_GT(LogIndex(run, "int21 3E", resource), resource);
  EXPECT_LT(LogIndex(run, "int21 3E", resource), module);
  const int reopened = LogIndex(run, "int21 3D name=quorvint.dat", module);
  ASSERT_GT(reopened, module);
  EXPECT_GT(LogIndex(run, "origin=0 offset=647750", reopened), reopened);
}

TEST(Finale, HoldsThePictureUntilAKeyWhileTheSecondModulePlays) {
  testsupport::MachineRun run;
  const std::vector<uint8_t> file = scenetest::ResourceFixture();
  ASSERT_EQ(scenetest::RunRig(
                run, file, {.scenes = {FinaleFromOrderFive}, .keys = {{60}}, .real_music = true}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_GE(out.end_ns, After(60));
  EXPECT_LT(out.end_ns, After(60) + 1'500'000);
  // About 0.85 s at 50 ticks a second and 6 ticks a row: row 7 of the first order.
  EXPECT_EQ(out.order, 0);
  EXPECT_GE(out.row, 6);
  EXPECT_LE(out.row, 8);
  for (int n = 1; n <= 60; ++n) {
    const auto* shown = scenetest::ShownFrame(run, n);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(Same(shown->screen, Slice(file, kFinalePictureOffset + 778, 64000))) << n;
  }
}

}  // namespace
