// Scene 1 on the virtual clock: the walk's frames as the display showed them, and where a key
// stops it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "assets/SpriteFrames.h"
#include "effects/IntroWalk.h"
#include "effects/Scenes.h"
#include "platform/Services.h"
#include "tests/effects/SceneRig.h"

namespace {

using scenetest::TheOutcome;

struct Shown {
  int column, frame;
};

// The sprite a screen shows with its top-left corner at row 72, column `column`, provided the rest
// of the screen is black; nullopt otherwise.
std::optional<int> SpriteAt(const std::vector<uint8_t>& screen, int column) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = y >= 72 && y < 127 && x >= column && x < column + 55;
      if (!inside && screen[y * 320 + x] != 0) return std::nullopt;
    }
  }
  for (int n = 1; n <= 3; ++n) {
    const uint8_t* pixels = SpriteFrame(n) + 778;
    bool same = true;
    for (int row = 0; row < 55 && same; ++row) {
      same = std::memcmp(&screen[(72 + row) * 320 + column], pixels + row * 55, 55) == 0;
    }
    if (same) return n;
  }
  return std::nullopt;
}

// Every step the display showed, in order, each one refresh after the one before.
std::vector<Shown> WalkAsShown(const testsupport::MachineRun& run) {
  std::vector<Shown> shown;
  uint64_t last_index = 0;
  int column = 261;
  for (const auto& refresh : run.refreshes) {
    if (refresh.index < TheOutcome().first_refresh || refresh.mode != 0x13) continue;
    if (column <= 260 && SpriteAt(refresh.screen, column)) continue;  // unchanged
    const std::optional<int> frame =
        column > 0 ? SpriteAt(refresh.screen, column - 1) : std::nullopt;
    if (!frame) {
      // Before the first step the screen is black; anything else is a fault.
      bool black = true;
      for (uint8_t c : refresh.screen) black = black && c == 0;
      EXPECT_TRUE(black && shown.empty()) << "refresh " << refresh.index;
      continue;
    }
    if (!shown.empty()) {
      EXPECT_EQ(refresh.index, last_index + 1) << "column " << column - 1;
    }
    --column;
    shown.push_back({column, *frame});
    last_index = refresh.index;
  }
  return shown;
}

// SpriteFrame 1 first, then cycles of 1 1 1 2 2 2 3 3 3 2 2 2 2.
int ExpectedFrame(int n) {
  static const int cycle[13] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 2, 2, 2, 2};
  return n == 1 ? 1 : cycle[(n - 2) % 13];
}

TEST(IntroWalk, WalksTwoHundredSixtyOneFramesOneRefreshEach) {
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, scenetest::ResourceFixture(), {.scenes = {RunIntroWalk}}), 0);
  ASSERT_TRUE(TheOutcome().returned);

  const std::vector<Shown> shown = WalkAsShown(run);
  ASSERT_EQ(shown.size(), 261u);
  for (int n = 1; n <= 261; ++n) {
    EXPECT_EQ(shown[n - 1].column, 261 - n);
    EXPECT_EQ(shown[n - 1].frame, ExpectedFrame(n)) << "frame " << n;
  }
  EXPECT_EQ(shown.front().frame, 1);
  EXPECT_EQ(shown.back().frame, 2);
  EXPECT_EQ(WalkPosition, 23040u);
  EXPECT_EQ(WalkCounter, 13);
  const auto* last = scenetest::RefreshAt(run, TheOutcome().end_refresh);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::memcmp(last->dac.data(), SpriteFrame(1) + 10, 768), 0);
  EXPECT_EQ(last->border, 0);
}

// On a screen painted under the walk, each step clears the column its block leaves behind: from
// column 315 (the first step's) to column 55 the band ends up black; right of 315 nothing clears.
TEST(IntroWalk, ClearsTheColumnJustRightOfTheSprite) {
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, scenetest::ResourceFixture(),
                              {.scenes = {RunIntroWalk},
                               .before = [] { std::memset(Screen + 72 * 320, 7, 55 * 320); }}),
            0);
  const std::vector<uint8_t>& screen = TheOutcome().screen;
  const uint8_t* last = SpriteFrame(2) + 778;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t want = 0;
      if (y >= 72 && y < 127 && x < 55) want = last[(y - 72) * 55 + x];
      if (y >= 72 && y < 127 && x > 315) want = 7;
      ASSERT_EQ(screen[y * 320 + x], want) << "x " << x << " y " << y;
    }
  }
}

struct KeyCase {
  const char* name;
  int key_after;  // the key arrives while this frame waits for the retrace
  int frames;     // frames shown
  uint32_t position;
  int32_t counter;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class IntroWalkKey : public testing::TestWithParam<KeyCase> {};

TEST_P(IntroWalkKey, EndsTheWalkAfterTheFrameInProgress) {
  const KeyCase& c = GetParam();
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, scenetest::ResourceFixture(),
                              {.scenes = {RunIntroWalk}, .keys = {{c.key_after}}}),
            0);
  ASSERT_TRUE(TheOutcome().returned);
  const std::vector<Shown> shown = WalkAsShown(run);
  ASSERT_EQ(static_cast<int>(shown.size()), c.frames);
  EXPECT_EQ(shown.back().column, 261 - c.frames);
  EXPECT_EQ(shown.back().frame, ExpectedFrame(c.frames));
  EXPECT_EQ(WalkPosition, c.position);
  EXPECT_EQ(WalkCounter, c.counter);
  EXPECT_EQ(TheOutcome().key_hit, 1);
}

// A key during the last frame changes nothing: that frame returns at the position test, before
// the step, the counter and the key test.
INSTANTIATE_TEST_SUITE_P(Cases, IntroWalkKey,
                         testing::Values(KeyCase{"DuringFrame1", 1, 1, 23299, 1},
                                         KeyCase{"DuringFrame100", 100, 100, 23200, 9},
                                         KeyCase{"DuringFrame260", 260, 260, 23040, 13},
                                         KeyCase{"DuringTheLastFrame", 261, 261, 23040, 13}),
                         scenetest::CaseName());

}  // namespace
