// Scenes 3, 4 and 7 on the virtual clock: one whole frame with a key already set, the step words
// set or grown on rows 6, 18, 30 and 42, and the word map's change of texture at order 12. Frames
// are checked against the two lookups' definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "assets/ResourceLayout.h"
#include "effects/Scenes.h"
#include "effects/TextureMap.h"
#include "machine/Api.h"
#include "platform/Services.h"
#include "tests/effects/SceneRig.h"

namespace {

using scenetest::Dac;
using scenetest::Marks;
using scenetest::Same;
using scenetest::Slice;
using scenetest::TheOutcome;

const std::vector<uint8_t> kFile = scenetest::ResourceFixture();
const std::vector<uint8_t> kUPlane = Slice(kFile, kTunnelPlanesOffset, 64000);
const std::vector<uint8_t> kVPlane = Slice(kFile, kTunnelPlanesOffset + 64000, 64000);
const std::vector<uint8_t> kWordMap = Slice(kFile, 0, 128000);
const std::vector<uint8_t> kFirstTexels = Slice(kFile, kFirstTextureOffset + 778, 65536);
const std::vector<uint8_t> kFirstPalette = Slice(kFile, kFirstTextureOffset + 10, 768);
const std::vector<uint8_t> kSecondTexels = Slice(kFile, kSecondTextureOffset + 778, 65536);
const std::vector<uint8_t> kSecondPalette = Slice(kFile, kSecondTextureOffset + 10, 768);

std::vector<uint8_t> Tunnel(const std::vector<uint8_t>& u, const std::vector<uint8_t>& v,
                            const std::vector<uint8_t>& texels, uint16_t offset) {
  std::vector<uint8_t> frame(64000);
  for (uint32_t i = 0; i < 64000; ++i) {
    frame[i] = texels[static_cast<uint16_t>((v[i] << 8 | u[i]) + offset)];
  }
  return frame;
}

std::vector<uint8_t> WordMap(const std::vector<uint8_t>& table, const std::vector<uint8_t>& texels,
                             uint16_t offset) {
  std::vector<uint8_t> frame(64000);
  for (uint32_t i = 0; i < 64000; ++i) {
    frame[i] = texels[static_cast<uint16_t>((table[i] | table[i + 1] << 8) + offset)];
  }
  return frame;
}

uint16_t Watched16(const testsupport::MachineRun::Frame& frame, size_t which) {
  uint16_t value = 0;
  std::memcpy(&value, frame.watched[which].data(), 2);
  return value;
}

bool LogHas(testsupport::MachineRun& run, const std::string& text) {
  for (const std::string& line : run.machine().CallLog()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void WatchTunnel(testsupport::MachineRun& run) {
  run.Watch("TunnelStep", 2);
  run.Watch("TunnelOffset", 2);
}

void RegisterTunnel() {
  RegisterSymbol("TunnelStep", &TunnelStep, 2);
  RegisterSymbol("TunnelOffset", &TunnelOffset, 2);
}

TEST(Tunnel, KeySetOnEntryStillGivesOneWholeFrameInItsPalette) {
  testsupport::MachineRun run;
  ASSERT_EQ(
      scenetest::RunRig(run, kFile, {.scenes = {RunTunnel}, .song = {{0, 5, 0}}, .keys = {{0}}}),
      0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.end_ns, machine::RefreshTime(out.first_refresh + 1));
  EXPECT_EQ(TunnelOffset, 0x0303);
  // Nothing was prefetched here: it draws from the buffers as they were.
  const auto* shown = scenetest::ShownFrame(run, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(Same(shown->screen,
                   Tunnel(Slice(Marks(scenetest::kTable, 128000), 0, 64000),
                          Marks(scenetest::kImage, 64000), Marks(scenetest::kTexture, 65536), 0)));
  EXPECT_EQ(shown->border, 255);
  EXPECT_TRUE(Same(shown->dac, Dac(Marks(scenetest::kPalette, 768))));
}

TEST(FastTunnel, KeySetOnEntryShowsOneFrameAfterItsLoads) {
  testsupport::MachineRun run;
  const auto before = [] {
    SetBorderColour(9);
    TunnelOffset = 0x1000;
    TunnelStep = 0x1234;
  };
  ASSERT_EQ(scenetest::RunRig(
                run, kFile,
                {.scenes = {RunFastTunnel}, .song = {{0, 5, 0}}, .keys = {{0}}, .before = before}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.end_ns, machine::RefreshTime(out.first_refresh + 1));
  EXPECT_EQ(TunnelStep, 0x0303);
  EXPECT_EQ(TunnelOffset, 0x1303);
  const std::vector<uint8_t> frame = Tunnel(kUPlane, kVPlane, kSecondTexels, 0x1000);
  EXPECT_TRUE(Same(Slice(out.aux, 0, 64000), frame));
  const auto* shown = scenetest::ShownFrame(run, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(Same(shown->screen, frame));
  EXPECT_EQ(shown->border, 9);
  EXPECT_TRUE(Same(shown->dac, Dac(kSecondPalette)));
}

struct StepCase {
  const char* name;
  void (*scene)();
  std::vector<scenetest::SongStep> song;
  int frames;
  std::vector<uint16_t> steps;  // the step each frame adds, from frame 1
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// Row 6 lasts four frames, row 10 two (with a row 18 that comes and goes between two frames),
// row 18 one, row 19 one, row 30 two, row 42 one; then the end order.
std::vector<scenetest::SongStep> RowScript(uint8_t end_order) {
  return {{0, 7, 6},  {4, 7, 10}, {5, 7, 18, 2'000'000}, {5, 7, 10, 6'000'000}, {6, 7, 18},
          {7, 7, 19}, {8, 7, 30}, {10, 7, 42},           {11, end_order, 0}};
}

std::vector<uint16_t> Growing(int frames_at_six) {
  std::vector<uint16_t> steps;
  for (int n = 1; n <= frames_at_six; ++n) steps.push_back(static_cast<uint16_t>(0x0303 + 3 * n));
  return steps;
}

class TunnelSteps : public testing::TestWithParam<StepCase> {};

TEST_P(TunnelSteps, FollowTheRowsFrameByFrame) {
  const StepCase& c = GetParam();
  testsupport::MachineRun run;
  WatchTunnel(run);
  const auto before = [] {
    RegisterTunnel();
    TunnelOffset = 0xFFF0;
  };
  ASSERT_EQ(scenetest::RunRig(run, kFile, {.scenes = {c.scene}, .song = c.song, .before = before}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(out.end_ns, machine::RefreshTime(out.first_refresh + c.frames));

  const bool fast = c.scene == RunFastTunnel;
  const std::vector<uint8_t> u = Slice(out.table, 0, 64000);
  uint16_t offset = 0xFFF0;
  for (int n = 1; n <= c.frames; ++n) {
    const auto* shown = scenetest::ShownFrame(run, n);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(Watched16(*shown, 0), c.steps[n - 1]) << "frame " << n;
    // Each frame is drawn at the offset before its step is added.
    if (n == 1 || n == c.frames) {
      EXPECT_TRUE(Same(shown->screen, Tunnel(u, out.image, out.texture, offset))) << n;
    }
    offset = static_cast<uint16_t>(offset + c.steps[n - 1]);
    EXPECT_EQ(Watched16(*shown, 1), offset) << "frame " << n;
  }
  EXPECT_EQ(TunnelOffset, offset);
  if (fast) {
    EXPECT_TRUE(Same(Slice(out.aux, 0, 64000), out.screen));
  }
}

constexpr uint16_t kBack = 0xFD03, kOn = 0x0303;

INSTANTIATE_TEST_SUITE_P(
    Cases, TunnelSteps,
    testing::Values(
        // Scene 3 sets: the same word on every frame a row lasts.
        StepCase{"TunnelSets",
                 RunTunnel,
                 RowScript(8),
                 11,
                 {kBack, kBack, kBack, kBack, kBack, kBack, kOn, kOn, kBack, kBack, kOn}},
        // Scene 7 adds 3 (row 42: 1) on every frame a row lasts.
        StepCase{"FastTunnelAdds",
                 RunFastTunnel,
                 RowScript(26),
                 11,
                 {0x0306, 0x0309, 0x030C, 0x030F, 0x030F, 0x030F, 0x0312, 0x0312, 0x0315, 0x0318,
                  0x0319}},
        // The column part wraps into the row part: 0x03FF + 3 = 0x0402.
        StepCase{"FastTunnelCarries", RunFastTunnel, {{0, 7, 6}, {85, 26, 0}}, 85, Growing(85)}),
    scenetest::CaseName());

struct WordMapCase {
  const char* name;
  std::vector<scenetest::SongStep> song;
  std::vector<scenetest::KeyPress> keys;
  int first_frames, second_frames;
};

void PrintTo(const WordMapCase& c, std::ostream* os) { *os << c.name; }

class WordMapRun : public testing::TestWithParam<WordMapCase> {};

TEST_P(WordMapRun, ChangesTextureAtOrderTwelve) {
  const WordMapCase& c = GetParam();
  testsupport::MachineRun run;
  ASSERT_EQ(scenetest::RunRig(run, kFile, {.scenes = {RunWordMap}, .song = c.song, .keys = c.keys}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  const int frames = c.first_frames + c.second_frames;
  EXPECT_EQ(out.end_ns, machine::RefreshTime(out.first_refresh + frames));
  EXPECT_EQ(WordMapOffset, static_cast<uint16_t>(frames * 0x0204));

  // The second half of the table lands right behind the first; the relative seek that follows
  // lands on the first texture's palette.
  EXPECT_TRUE(Same(out.table, kWordMap));
  EXPECT_TRUE(LogHas(run, "origin=1 offset=10 -> position=128010"));
  for (int n = 1; n <= frames; ++n) {
    const bool first = n <= c.first_frames;
    const auto* shown = scenetest::ShownFrame(run, n);
    ASSERT_NE(shown, nullptr);
    const uint16_t offset = static_cast<uint16_t>((n - 1) * 0x0204);
    EXPECT_TRUE(
        Same(shown->screen, WordMap(kWordMap, first ? kFirstTexels : kSecondTexels, offset)))
        << "frame " << n;
    EXPECT_TRUE(Same(shown->dac, Dac(first ? kFirstPalette : kSecondPalette))) << "frame " << n;
  }
  const bool changed = c.second_frames > 0;
  EXPECT_TRUE(Same(out.texture, changed ? kSecondTexels : kFirstTexels));
  EXPECT_TRUE(Same(out.palette, changed ? kSecondPalette : kFirstPalette));
  EXPECT_EQ(LogHas(run, "offset=259102"), changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordMapRun,
    testing::Values(
        // Already at order 12: the first texture's palette is uploaded and replaced at once.
        WordMapCase{"OrderTwelveOnEntry", {{0, 12, 0}, {3, 16, 0}}, {}, 0, 3},
        WordMapCase{"OrderTwelveLater", {{0, 11, 0}, {3, 12, 0}, {5, 16, 0}}, {}, 3, 2},
        // A key with the first texture: the second is never loaded.
        WordMapCase{"KeyWithTheFirstTexture", {{0, 11, 0}}, {{2}}, 2, 0}),
    scenetest::CaseName());

}  // namespace
