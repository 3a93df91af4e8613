// The sine warp: the table, the first frame of a run, the phases, and the fast form against the
// literal per-pixel loop on the three scenes' bands, with the picture bordering a page that faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "effects/SineWarp.h"
#include "effects/kernels/KernelPath.h"
#include "effects/kernels/SineWarpForms.h"
#include "platform/Services.h"
#include "tests/effects/kernels/GuardedBytes.h"

namespace {

using WarpForm = void (*)(uint8_t*, const WarpBand&, WarpPhasesBytes);

struct NamedForm {
  const char* name;
  WarpForm draw;
};
const NamedForm kFastForms[] = {{"fast", SineWarpFast}, {"rows", SineWarpRows}};
const KernelPath kPaths[] = {KernelPath::kLiteral, KernelPath::kFast};

struct NamedBand {
  const char* name;
  WarpBand band;  // Source filled in by the test
};
const NamedBand kSceneBands[] = {
    {"scene 2", {55, 74, nullptr, 17600, 20}},
    {"scene 5", {45, 104, nullptr, 13440, 20}},
    {"scene 8 base 0", {75, 50, nullptr, 0, 40}},
    {"scene 8 base 16000", {75, 50, nullptr, 16000, 40}},
    {"scene 8 base 32000", {75, 50, nullptr, 32000, 40}},
    {"scene 8 base 46720", {75, 50, nullptr, 46720, 40}},
};

WarpPhasesBytes PhasesAfter(uint32_t frames) {
  return {static_cast<uint8_t>(-frames), static_cast<uint8_t>(2 * frames),
          static_cast<uint8_t>(-3 * frames), static_cast<uint8_t>(4 * frames)};
}

bool SamePhases(WarpPhasesBytes a, WarpPhasesBytes b) {
  return a.p0 == b.p0 && a.p1 == b.p1 && a.p2 == b.p2 && a.p3 == b.p3;
}

class SineWarpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SelectKernelPath(saved_path_);
    WarpPhases = {0, 0, 0, 0};
  }
  KernelPath saved_path_ = CurrentKernelPath();
};

TEST(SineTableTest, FollowsTheFormulaAndItsLandmarks) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(SineTable[i], std::lround(151 + 13 * std::sin(2 * M_PI * i / 256))) << "entry " << i;
    const bool lowest = i >= 181 && i <= 203, highest = i >= 53 && i <= 75;
    EXPECT_EQ(SineTable[i] == 138, lowest) << "entry " << i;
    EXPECT_EQ(SineTable[i] == 164, highest) << "entry " << i;
    EXPECT_TRUE(SineTable[i] >= 138 && SineTable[i] <= 164) << "entry " << i;
  }
  EXPECT_EQ(SineTable[0], 151);
  EXPECT_EQ(SineTable[64], 164);
  EXPECT_EQ(SineTable[128], 151);
  EXPECT_EQ(SineTable[192], 138);
}

// The first frame of a run, Scene 2's band, in every form: the samples the band's first pixels
// take, the phases left behind, and nothing written outside the band.
TEST_F(SineWarpTest, FirstFrameOfTheRun) {
  std::vector<uint8_t> picture(65536), screen(64000);
  for (size_t j = 0; j < picture.size(); ++j) picture[j] = static_cast<uint8_t>(j % 251);
  for (KernelPath path : kPaths) {
    SCOPED_TRACE(static_cast<int>(path));
    SelectKernelPath(path);
    WarpPhases = {0, 0, 0, 0};
    std::fill(screen.begin(), screen.end(), 0xFF);  // never a picture value
    Screen = screen.data();
    DrawSineWarpFrame({55, 74, picture.data(), 17600, 20});
    EXPECT_EQ(screen[17600], picture[18224]);
    EXPECT_EQ(screen[17601], picture[18226]);
    EXPECT_EQ(screen[17920], picture[18545]);
    EXPECT_TRUE(SamePhases(WarpPhases, {255, 2, 253, 4}));
    for (uint32_t k = 0; k < 64000; ++k) {
      const bool in_band = k >= 17600 && k < 17600 + 74 * 320;
      ASSERT_EQ(screen[k] != 0xFF, in_band) << "screen offset " << k;
    }
  }
}

// Frames in a row, going through the three scenes' bands: each is drawn with the phases as they
// stood, which then advance by (-1, +2, -3, +4).
TEST_F(SineWarpTest, EveryFrameUsesThePhasesAsTheyStandAndAdvancesThem) {
  GuardedBytes picture(64000);
  picture.FillRandom(1);
  std::vector<uint8_t> screen(64000), expected(64000);
  for (KernelPath path : kPaths) {
    SCOPED_TRACE(static_cast<int>(path));
    SelectKernelPath(path);
    WarpPhases = {0, 0, 0, 0};
    Screen = screen.data();
    for (uint32_t frame = 0; frame < 300; ++frame) {
      WarpBand band = kSceneBands[frame / 50 % 6].band;
      band.Source = picture.data();
      SineWarpLiteral(expected.data(), band, PhasesAfter(frame));
      DrawSineWarpFrame(band);
      ASSERT_EQ(screen, expected) << "frame " << frame;
      ASSERT_TRUE(SamePhases(WarpPhases, PhasesAfter(frame + 1))) << "frame " << frame;
    }
  }
}

// The fast form gives the literal's bytes for every band of the scenes, over all 256 frames of
// the phases' cycle and random phases besides. The picture is exactly 64000 bytes before a page
// that faults, so neither form reads past it.
TEST(SineWarpFormsTest, MatchTheLiteralFormOnTheScenesBands) {
  GuardedBytes picture(64000);
  picture.FillRandom(2);
  std::vector<WarpPhasesBytes> phases;
  for (uint32_t frame = 0; frame < 256; ++frame) phases.push_back(PhasesAfter(frame));
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    const uint32_t r = random();
    phases.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                      static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24)});
  }
  std::vector<uint8_t> expected(64000, 0x5A), actual(64000, 0x5A);
  for (const NamedBand& named : kSceneBands) {
    WarpBand band = named.band;
    band.Source = picture.data();
    for (const WarpPhasesBytes& p : phases) {
      SineWarpLiteral(expected.data(), band, p);
      for (const NamedForm& form : kFastForms) {
        form.draw(actual.data(), band, p);
        ASSERT_EQ(actual, expected) << named.name << ", " << form.name << ", phases " << int{p.p0}
                                    << " " << int{p.p1} << " " << int{p.p2} << " " << int{p.p3};
      }
    }
  }
}

// Bands placed so that their last sample is the picture's very last byte, and a one-row band on
// the screen's last row: the fast form reads and writes no byte more than the literal one. Screen
// and picture both border faulting pages.
TEST(SineWarpFormsTest, StayInsideThePictureAndTheScreenAtTheirEdges) {
  GuardedBytes picture(64000), screen(64000);
  picture.FillRandom(4);
  std::vector<uint8_t> expected(64000);
  std::mt19937 random(5);
  for (int i = 0; i < 64; ++i) {
    const uint32_t r = random();
    const WarpPhasesBytes p = {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                               static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24)};
    WarpBand band = {static_cast<uint32_t>(i % 2 ? 199 : 10),
                     static_cast<uint16_t>(i % 2 ? 1 : 190), picture.data(), 0,
                     static_cast<uint32_t>(i % 3 ? 20 : 40)};
    // The largest sample offset with base 0, straight from the per-pixel rule.
    uint32_t largest = 0;
    for (uint32_t row = 0; row < band.Rows; ++row) {
      for (uint32_t x = 0; x < 320; ++x) {
        const uint32_t s = SineTable[(p.p0 + 2 * row) & 0xFF] + SineTable[(p.p1 + row) & 0xFF] +
                           SineTable[(p.p2 + x) & 0xFF] + SineTable[(p.p3 + 2 * x) & 0xFF];
        largest = std::max(largest, s + band.AddedConstant + 320 * row + x);
      }
    }
    band.SourceBase = 63999 - largest;
    std::memset(expected.data(), 0, 64000);
    std::memset(screen.data(), 0, 64000);
    SineWarpLiteral(expected.data(), band, p);
    for (const NamedForm& form : kFastForms) {
      form.draw(screen.data(), band, p);
      ASSERT_EQ(0, std::memcmp(screen.data(), expected.data(), 64000)) << form.name << " " << i;
    }
  }
}

}  // namespace
