// Scenes 2, 5 and 8 on the virtual clock: the opening wait and Scene 3's prefetch, the signed end
// tests, and the warp window's moving slice. Band contents are checked against the warp's
// definition for the phases each frame began with.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "assets/ResourceLayout.h"
#include "effects/Scenes.h"
#include "effects/SineWarp.h"
#include "effects/WarpScenes.h"
#include "machine/Api.h"
#include "platform/Services.h"
#include "tests/effects/SceneRig.h"

namespace {

using scenetest::Dac;
using scenetest::Marks;
using scenetest::Same;
using scenetest::Slice;
using scenetest::TheOutcome;

// Rows are screen rows and `base` is a byte offset into the source picture. `added` is a constant
// put on top of every sample's offset, besides the four sines.
struct Band {
  uint32_t top, rows, base, added;
};
// Base 17600 is 55 * 320, the start of the band's own top row. The second band's base, 13440, is
// 42 * 320, three rows above its top row 45.
constexpr Band kOpeningBand = {55, 74, 17600, 20};
constexpr Band kSecondBand = {45, 104, 13440, 20};

// The phases frame n (from 1) of a run begins with, when no warp frame was drawn before it.
WarpPhasesBytes PhasesAtFrame(int n) {
  // Each earlier frame moved the phases by -1, +2, -3 and +4 from zero, and the casts wrap them to
  // bytes. Frame 3 has f = 2 and begins with {254, 4, 250, 8}.
  const int f = n - 1;
  return {static_cast<uint8_t>(-f), static_cast<uint8_t>(2 * f), static_cast<uint8_t>(-3 * f),
          static_cast<uint8_t>(4 * f)};
}

// Works back from the first phase, which falls by one per warp frame: after 3 frames p0 is 253,
// giving 3. The outer modulo turns the 256 of an untouched phase into 0. It needs phases that
// started at zero and fewer than 256 frames.
int FramesDrawn() { return (256 - WarpPhases.p0) % 256; }

// Compares the band on `screen` with the warp of `source` (a 320x200 picture) under `phases`.
testing::AssertionResult BandIs(const std::vector<uint8_t>& screen, const Band& band,
                                const std::vector<uint8_t>& source, WarpPhasesBytes p) {
  for (uint32_t r = 0; r < band.rows; ++r) {
    for (uint32_t x = 0; x < 320; ++x) {
      // The first two sines depend on the row alone and the last two on the column alone. The
      // masks wrap each index within the 256 entries.
      const uint32_t s = SineTable[(p.p0 + 2 * r) & 255] + SineTable[(p.p1 + r) & 255] +
                         SineTable[(p.p2 + x) & 255] + SineTable[(p.p3 + 2 * x) & 255];
      // There is no bounds check here, so the band must keep its samples inside the 64000-byte
      // source. The sines add at most 4 * 164 = 656, so even the window band at base 46720 stays
      // below 46720 + 40 + 320 * 49 + 319 + 656 = 63415 or equals it.
      const uint32_t from = band.base + band.added + 320 * r + x + s;
      const uint32_t to = 320 * (band.top + r) + x;
      if (screen[to] != source[from]) {
        return testing::AssertionFailure() << "band row " << r << " column " << x;
      }
    }
  }
  return testing::AssertionSuccess();
}

// Rows outside the band equal `outside` there.
testing::AssertionResult OutsideIs(const std::vector<uint8_t>& screen, const Band& band,
                                   const std::vector<uint8_t>& outside) {
  for (uint32_t i = 0; i < 64000; ++i) {
    const uint32_t row = i / 320;
    // The band's end row is exclusive: for the opening band, rows 55 to 128 are skipped and row
    // 129 is compared again.
    if (row >= band.top && row < band.top + band.rows) continue;
    if (screen[i] != outside[i]) return testing::AssertionFailure() << "offset " << i;
  }
  return testing::AssertionSuccess();
}

// The slices below read this at start-up, and constants in one source file are initialised in
// order of definition, so it must stay above them. In each picture the 768 palette bytes start at
// 10 and the pixels follow at 778.
const std::vector<uint8_t> kFile = scenetest::ResourceFixture();
const std::vector<uint8_t> kOpening = Slice(kFile, kOpeningPictureOffset + 778, 64000);
const std::vector<uint8_t> kOpeningPalette = Slice(kFile, kOpeningPictureOffset + 10, 768);
const std::vector<uint8_t> kOpeningWarp = Slice(kFile, kOpeningWarpPictureOffset + 778, 64000);
const std::vector<uint8_t> kOpeningWarpPalette = Slice(kFile, kOpeningWarpPictureOffset + 10, 768);

// Row 10 is short of row 25 and the song never moves on, so the key is what ends the wait. Order 7
// is already past the warp's end limit, yet must not end the wait by itself.
TEST(OpeningWarp, KeyInTheOpeningWaitReturnsAtOnceWithNothingFurtherLoaded) {
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, kFile,
                              {.scenes = {RunOpeningWarp}, .song = {{0, 7, 10}}, .keys = {{3}}}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  // Key step 3 falls in the interval between the second and third refresh after the first, at its
  // middle.
  const machine::TimeNs key_ns =
      machine::RefreshTime(out.first_refresh + 2) + scenetest::kHalfRefreshNs;
  EXPECT_GE(out.end_ns, key_ns);
  EXPECT_LT(out.end_ns, key_ns + 1'000'000);

  EXPECT_TRUE(Same(out.palette, kOpeningPalette));
  EXPECT_TRUE(Same(out.image, kOpening));
  // The marks are the fill pattern these buffers held before the scene ran, so finding them whole
  // shows that no load had reached the buffers.
  EXPECT_TRUE(Same(out.aux, Marks(scenetest::kAux, 65536)));
  EXPECT_TRUE(Same(out.table, Marks(scenetest::kTable, 128000)));
  EXPECT_TRUE(Same(out.texture, Marks(scenetest::kTexture, 65536)));
  EXPECT_TRUE(Same(out.screen, kOpening));
  EXPECT_EQ(FramesDrawn(), 0);
  const auto* shown = scenetest::RefreshAt(run, out.end_refresh);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(Same(shown->dac, Dac(kOpeningPalette)));
}

struct OpeningCase {
  const char* name;
  // Steps read as {interval, order, row}, with an optional time in nanoseconds as a fourth value.
  // Interval k lies between refreshes k - 1 and k, so a change there is first seen by a test made
  // before or at refresh k.
  std::vector<scenetest::SongStep> song;
  int first_band;  // the first shown frame with the band
  int frames;      // band frames drawn
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class OpeningWarpRun : public testing::TestWithParam<OpeningCase> {};

TEST_P(OpeningWarpRun, HoldsThePictureUntilRowTwentyFiveThenWarpsWithScene3sDataLoaded) {
  const OpeningCase& c = GetParam();
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, kFile, {.scenes = {RunOpeningWarp}, .song = c.song}), 0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(FramesDrawn(), c.frames);

  // With the band due at the first frame there are no still frames, and the loop body does not
  // run.
  for (int n = 1; n < c.first_band; ++n) {
    const auto* still = scenetest::ShownFrame(run, n);
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(Same(still->screen, kOpening)) << "refresh " << n;
    EXPECT_TRUE(Same(still->dac, Dac(kOpeningPalette))) << "refresh " << n;
  }
  const auto* first = scenetest::ShownFrame(run, c.first_band);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(BandIs(first->screen, kOpeningBand, kOpeningWarp, PhasesAtFrame(1)));
  // A check by hand, independent of the formula in BandIs: with all phases zero each sine is 151,
  // so the first pixel comes from 17600 + 20 + 4 * 151 = 18224.
  EXPECT_EQ(first->screen[17600], kOpeningWarp[18224]);
  EXPECT_TRUE(OutsideIs(first->screen, kOpeningBand, kOpening));
  EXPECT_TRUE(Same(first->dac, Dac(kOpeningWarpPalette)));
  EXPECT_EQ(first->border, 0);

  // Left for Scene 3: the planes, the first texture and its palette, not uploaded.
  EXPECT_TRUE(Same(Slice(out.aux, 0, 64000), kOpeningWarp));
  // The picture fills 64000 of the buffer's 65536 bytes; the 1536 after it must keep their marks.
  EXPECT_TRUE(Same(Slice(out.aux, 64000, 1536), Slice(Marks(scenetest::kAux, 65536), 64000, 1536)));
  EXPECT_TRUE(Same(Slice(out.table, 0, 64000), Slice(kFile, kTunnelPlanesOffset, 64000)));
  EXPECT_TRUE(
      Same(Slice(out.table, 64000, 64000), Slice(Marks(scenetest::kTable, 128000), 64000, 64000)));
  // The two planes lie one after the other in the file but go to different buffers: the first to
  // the start of the table, the second to the image buffer.
  EXPECT_TRUE(Same(out.image, Slice(kFile, kTunnelPlanesOffset + 64000, 64000)));
  EXPECT_TRUE(Same(out.palette, Slice(kFile, kFirstTextureOffset + 10, 768)));
  EXPECT_TRUE(Same(out.texture, Slice(kFile, kFirstTextureOffset + 778, 65536)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningWarpRun,
    testing::Values(
        // Row 30 on entry: the wait ends at its first test.
        OpeningCase{"RowThirtyOnEntry", {{0, 0, 30}, {3, 4, 0}}, 1, 3},
        // Row 25 comes in the interval after refresh 3; the first band frame shows at refresh 4.
        OpeningCase{"RowTwentyFiveLater", {{0, 0, 10}, {4, 0, 25}, {8, 4, 0}}, 4, 5},
        // The order index plays no part in the wait; already 4 or more, one band frame.
        OpeningCase{"OrderIndexPlaysNoPart", {{0, 9, 3}, {2, 9, 40}}, 2, 1}),
    scenetest::CaseName());

// `frames` counts warp frames, including the one during which the order index reaches the limit.
struct EndCase {
  const char* name;
  void (*scene)();
  std::vector<scenetest::SongStep> song;
  int frames;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WarpEndTest : public testing::TestWithParam<EndCase> {};

// Less-than tests on the order index compare signed bytes: 128 and above counts as below.
TEST_P(WarpEndTest, DrawsUntilTheOrderIndexReachesTheLimitComparedSigned) {
  const EndCase& c = GetParam();
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, kFile, {.scenes = {c.scene}, .song = c.song}), 0);
  ASSERT_TRUE(TheOutcome().returned);
  EXPECT_EQ(FramesDrawn(), c.frames);
  // It returns as its last frame is shown.
  EXPECT_EQ(TheOutcome().end_ns, machine::RefreshTime(TheOutcome().first_refresh + c.frames));
}

// As signed bytes 200 is -56, 128 is -128 and 255 is -1, all below the limits of 4 and 20. Jumps
// to 5 and 21 show that passing the limit ends the scene as well as meeting it. Entry at 21 still
// draws one frame, because the test follows the drawing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarpEndTest,
    testing::Values(EndCase{"OpeningFrom200", RunOpeningWarp, {{0, 200, 30}, {6, 4, 0}}, 6},
                    EndCase{
                        "OpeningFrom128", RunOpeningWarp, {{0, 128, 30}, {2, 3, 0}, {4, 5, 0}}, 4},
                    EndCase{"SecondFrom16", RunSecondWarp, {{0, 16, 0}, {4, 20, 0}}, 4},
                    EndCase{"SecondFrom255", RunSecondWarp, {{0, 255, 0}, {6, 21, 0}}, 6},
                    EndCase{"SecondFrom21", RunSecondWarp, {{0, 21, 0}}, 1}),
    scenetest::CaseName());

TEST(SecondWarp, BlackBorderAndScreenAroundABandOfItsOwnPicture) {
  testsupport::MachineRun run;
  // Leaves a coloured border and a filled screen behind, so the black checks below pass only if
  // the scene clears both itself.
  const auto before = [] {
    SetBorderColour(9);
    std::memset(Screen, 0x77, 64000);
  };
  ASSERT_EQ(scenetest::RunRig(
                run, kFile,
                {.scenes = {RunSecondWarp}, .song = {{0, 16, 0}, {2, 20, 0}}, .before = before}),
            0);
  const std::vector<uint8_t> picture = Slice(kFile, kSecondWarpPictureOffset + 778, 64000);
  for (int n = 1; n <= 2; ++n) {
    const auto* shown = scenetest::ShownFrame(run, n);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(BandIs(shown->screen, kSecondBand, picture, PhasesAtFrame(n))) << n;
    EXPECT_TRUE(OutsideIs(shown->screen, kSecondBand, std::vector<uint8_t>(64000, 0))) << n;
    EXPECT_EQ(shown->border, 0);
    EXPECT_TRUE(Same(shown->dac, Dac(Slice(kFile, kSecondWarpPictureOffset + 10, 768))));
  }
}

const std::vector<uint8_t> kWindowPicture = Slice(kFile, kWarpWindowPictureOffset + 778, 64000);

// The band's place on screen is fixed at rows 75 to 124; moving the slice changes just where in
// the picture it reads.
Band WindowBand(uint32_t base) { return {75, 50, base, 40}; }

TEST(WarpWindow, EnteredAtOrderZeroDrawsOneFrameFromTheTopSlice) {
  testsupport::MachineRun run;
  const auto before = [] {
    // A stale base from the last slice, so the zero expected afterwards proves that the scene
    // resets it on entry.
    WarpWindowBase = 46720;
    SetBorderColour(9);
    std::memset(Screen, 0x77, 64000);
  };
  ASSERT_EQ(scenetest::RunRig(run, kFile,
                              {.scenes = {RunWarpWindow}, .song = {{0, 0, 17}}, .before = before}),
            0);
  ASSERT_TRUE(TheOutcome().returned);
  EXPECT_EQ(FramesDrawn(), 1);
  EXPECT_EQ(WarpWindowBase, 0u);
  const auto* shown = scenetest::ShownFrame(run, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(BandIs(shown->screen, WindowBand(0), kWindowPicture, PhasesAtFrame(1)));
  EXPECT_TRUE(OutsideIs(shown->screen, WindowBand(0), std::vector<uint8_t>(64000, 0)));
  EXPECT_EQ(shown->border, 0);
  EXPECT_TRUE(Same(shown->dac, Dac(Slice(kFile, kWarpWindowPictureOffset + 10, 768))));
}

// Row 0 of order 28 comes and goes between two frames and is missed; those of 30 and 32 are
// caught by the first frame that begins while they last.
TEST(WarpWindow, MovesItsSliceOnTheFirstFrameThatBeginsAtRowZero) {
  testsupport::MachineRun run;
  // Has the 4 bytes of the base recorded with each shown frame. The name is resolved through the
  // symbol that the `before` hook registers below.
  run.Watch("WarpWindowBase", 4);
  ASSERT_EQ(
      scenetest::RunRig(run, kFile,
                        {.scenes = {RunWarpWindow},
                         .song = {{0, 27, 60},
                                  {2, 28, 0, 2'000'000},
                                  {2, 28, 1, 6'000'000},
                                  {5, 30, 0},
                                  {6, 30, 1},
                                  {8, 32, 0},
                                  {9, 32, 1},
                                  {10, 0, 0}},
                         .before = [] { RegisterSymbol("WarpWindowBase", &WarpWindowBase, 4); }}),
      0);
  ASSERT_TRUE(TheOutcome().returned);
  ASSERT_EQ(FramesDrawn(), 10);
  // Frame n begins at refresh n - 1. Order 30 reaches row 0 during interval 5, after frame 5 has
  // begun, so frame 6 is the first to see it and takes 32000. In the same way order 32, arriving
  // in interval 8, moves the base to 46720 from frame 9. Order 0 in interval 10 then ends the
  // scene at frame 10.
  const uint32_t bases[10] = {0, 0, 0, 0, 0, 32000, 32000, 32000, 46720, 46720};
  for (int n = 1; n <= 10; ++n) {
    const auto* shown = scenetest::ShownFrame(run, n);
    ASSERT_NE(shown, nullptr);
    uint32_t base = 0;
    std::memcpy(&base, shown->watched[0].data(), 4);
    EXPECT_EQ(base, bases[n - 1]) << "frame " << n;
    // Checks the pixels against the same base as the recorded variable, so a base that moved a
    // frame before or after its picture would fail.
    EXPECT_TRUE(BandIs(shown->screen, WindowBand(bases[n - 1]), kWindowPicture, PhasesAtFrame(n)))
        << "frame " << n;
  }
}

}  // namespace
