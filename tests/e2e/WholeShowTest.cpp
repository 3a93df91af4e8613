// The whole show without a key, through the built program and the generated data: every scene
// hands over at its song position and shows what its rules make of the data, the default key ends
// the finale 10 s after the second module starts, the closing text is printed; and two runs with
// the sound card record the same trace and the same sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "assets/ResourceLayout.h"
#include "hosts/common/RecordFormat.h"
#include "machine/Machine.h"
#include "tests/e2e/ShowPictures.h"
#include "tests/e2e/ShowRun.h"
#include "tests/support/ShowFixture.h"

namespace e2e {
namespace {

using testsupport::ClosingText;

// A run of lines showing one scene: [first, end).
struct Span {
  int scene = 0;
  size_t first = 0;
  size_t end = 0;
};

std::vector<Span> SpansOf(const std::vector<int>& scenes) {
  std::vector<Span> spans;
  for (size_t i = 0; i < scenes.size(); ++i) {
    if (spans.empty() || spans.back().scene != scenes[i]) spans.push_back({scenes[i], i, i});
    spans.back().end = i + 1;
  }
  return spans;
}

// The first line at or after `from` whose order index is `order`; the trace's size if none.
size_t FirstAtOrder(const Trace& trace, size_t from, int order) {
  while (from < trace.size() && trace[from].order != order) ++from;
  return from;
}

const uint64_t kRefreshUs = machine::RefreshTime(1) / 1000;

class WholeShow : public testing::TestWithParam<const char*> {};

TEST_P(WholeShow, HandsOverAtItsSongPositionsAndEndsAtTheDefaultKey) {
  TempDir dir;
  const ShowOutcome show = RunShow({"--sound", GetParam()}, dir.path() / "show");
  ASSERT_EQ(show.exit_code, 0) << show.err;
  const Trace& t = show.trace;
  ASSERT_GT(t.size(), 1000u) << show.err;
  for (size_t i = 0; i < t.size(); ++i) {
    ASSERT_EQ(t[i].frame, i);
    ASSERT_EQ(t[i].time_us, machine::RefreshTime(i) / 1000);
  }

  const ShowData data;
  const std::set<uint64_t> palettes = {SpritePaletteHash(),
                                       data.PaletteHash(kOpeningPictureOffset),
                                       data.PaletteHash(kOpeningWarpPictureOffset),
                                       data.PaletteHash(kFirstTextureOffset),
                                       data.PaletteHash(kSecondTextureOffset),
                                       data.PaletteHash(kSecondWarpPictureOffset),
                                       data.PaletteHash(kFlipScenePictureOffset),
                                       data.PaletteHash(kWarpWindowPictureOffset),
                                       data.PaletteHash(kFinalePictureOffset)};
  ASSERT_EQ(palettes.size(), 9u) << "the scenes are told apart by their palettes";

  // Power-on text, then the nine scenes, each once and in order.
  const std::vector<int> scenes = TellScenes(t, data);
  const std::vector<Span> spans = SpansOf(scenes);
  std::vector<int> order_of_scenes;
  for (const Span& s : spans) order_of_scenes.push_back(s.scene);
  ASSERT_EQ(order_of_scenes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const auto first = [&](int scene) { return spans[scene].first; };
  const auto end = [&](int scene) { return spans[scene].end; };

  // Scene 1 walks before the music: 261 refreshes at 0:0, from a blank screen, one step each.
  EXPECT_EQ(end(1) - first(1), 261u);
  EXPECT_EQ(t[first(1)].screen_hash, BlankScreenHash());
  for (size_t i = first(1); i < end(1); ++i) {
    ASSERT_EQ(PositionOf(t[i]), 0) << "line " << i;
    if (i > first(1)) {
      ASSERT_NE(t[i].screen_hash, t[i - 1].screen_hash) << "line " << i;
    }
  }

  // Hand-overs. A scene whose end test follows its frame is still seen on the first refresh at
  // its order, and the next scene's first frame comes one refresh later; Scene 6 and Scene 2's
  // still picture wait by testing the song position, so what follows them shows at once.
  const size_t band =
      std::find_if(t.begin() + first(2), t.end(), [](const TraceLine& l) { return l.row >= 25; }) -
      t.begin();
  EXPECT_EQ(t[band].order, 0);
  struct HandOver {
    int scene;
    int order;
    size_t after;
  };
  for (const HandOver& h :
       {HandOver{3, 4, 1}, HandOver{4, 8, 1}, HandOver{5, 16, 1}, HandOver{6, 20, 1},
        HandOver{7, 24, 0}, HandOver{8, 26, 1}, HandOver{9, 0, 1}}) {
    EXPECT_EQ(first(h.scene), FirstAtOrder(t, first(h.scene - 1), h.order) + h.after)
        << "Scene " << h.scene << " at order " << h.order;
  }
  // The first song runs forward from Scene 2 until it wraps to order 0 at the end of Scene 8.
  for (size_t i = first(2) + 1; i + 1 < end(8); ++i) {
    ASSERT_GE(PositionOf(t[i]), PositionOf(t[i - 1])) << "line " << i;
  }
  EXPECT_EQ(t[end(8) - 1].order, 0);

  // Border 255 from the tunnel through the word map, 0 before and after.
  for (size_t i = 0; i < t.size(); ++i) {
    ASSERT_EQ(t[i].border, scenes[i] == 3 || scenes[i] == 4 ? 255 : 0) << "line " << i;
  }

  // Scene 2: the opening picture until row 25, then the band over it.
  const Screen opening = data.Picture(kOpeningPictureOffset);
  for (size_t i = first(2); i < band; ++i) {
    ASSERT_EQ(t[i].screen_hash, HashOf(opening)) << "line " << i;
    ASSERT_EQ(t[i].palette_hash, data.PaletteHash(kOpeningPictureOffset)) << "line " << i;
  }
  for (size_t i = band; i < end(2); ++i) {
    ASSERT_EQ(t[i].palette_hash, data.PaletteHash(kOpeningWarpPictureOffset)) << "line " << i;
  }

  // Every refresh of Scenes 2, 5 and 8 shows one more warp frame, the phases running on from
  // scene to scene; Scene 8's slice moves on the first frame begun at row 0 of orders 28, 30, 32.
  const Screen opening_warp = data.Picture(kOpeningWarpPictureOffset);
  const Screen second_warp = data.Picture(kSecondWarpPictureOffset);
  const Screen window = data.Picture(kWarpWindowPictureOffset);
  uint64_t warp_frames = 0;
  uint32_t window_base = 0;
  std::vector<uint32_t> window_bases;
  for (size_t i = band; i < end(8); ++i) {
    if (scenes[i] != 2 && scenes[i] != 5 && scenes[i] != 8) continue;
    Screen expected(kPicturePixels, 0);
    if (scenes[i] == 2) {
      expected = opening;
      DrawWarp(expected, opening_warp, kOpeningBand, warp_frames);
    } else if (scenes[i] == 5) {
      DrawWarp(expected, second_warp, kSecondBand, warp_frames);
    } else {
      const TraceLine& begun = t[i - 1];  // the frame shown here was begun at this refresh
      if (begun.row == 0 && begun.order == 28) window_base = 16000;
      if (begun.row == 0 && begun.order == 30) window_base = 32000;
      if (begun.row == 0 && begun.order == 32) window_base = 46720;
      if (window_bases.empty() || window_bases.back() != window_base) {
        window_bases.push_back(window_base);
      }
      DrawWarp(expected, window, WindowBand(window_base), warp_frames);
    }
    ASSERT_EQ(t[i].screen_hash, HashOf(expected))
        << "line " << i << " (Scene " << scenes[i] << ", warp frame " << warp_frames << ")";
    ++warp_frames;
  }
  EXPECT_EQ(window_bases, (std::vector<uint32_t>{0, 16000, 32000, 46720}));

  // Scene 3 starts its tunnel at offset 0 in the first texture, Scene 4 its word map likewise
  // and changes texture at order 12 with the offset it has reached.
  EXPECT_EQ(t[first(3)].screen_hash, HashOf(data.TunnelFrame(kFirstTextureOffset, 0)));
  EXPECT_EQ(t[first(3)].palette_hash, data.PaletteHash(kFirstTextureOffset));
  const size_t at12 = FirstAtOrder(t, first(4), 12);
  const size_t change =
      std::find_if(t.begin() + first(4), t.end(),
                   [&](const TraceLine& l) {
                     return l.palette_hash == data.PaletteHash(kSecondTextureOffset);
                   }) -
      t.begin();
  EXPECT_EQ(change, at12 + 1);
  const auto offset = static_cast<uint16_t>(0x0204 * (change - first(4)));
  EXPECT_EQ(t[change].screen_hash, HashOf(data.WordMapFrame(kSecondTextureOffset, offset)));

  // Scene 6: the picture until order 22, then turned by half a turn until Scene 7.
  const Screen flip = data.Picture(kFlipScenePictureOffset);
  const size_t at22 = FirstAtOrder(t, first(6), 22);
  ASSERT_LT(at22, end(6));
  for (size_t i = first(6); i < end(6); ++i) {
    ASSERT_EQ(t[i].screen_hash, HashOf(i < at22 ? flip : TurnedPicture(flip))) << "line " << i;
  }

  // Scene 7's tunnel moves on every refresh.
  for (size_t i = first(7) + 1; i < end(7); ++i) ASSERT_NE(t[i].screen_hash, t[i - 1].screen_hash);

  // Scene 9 holds its picture while the second song plays from 0:0, until the key 10 s after the
  // second module was opened, when Scene 8 saw the song wrap.
  EXPECT_EQ(PositionOf(t[first(9)]), 0);
  for (size_t i = first(9); i < t.size(); ++i) {
    ASSERT_EQ(t[i].screen_hash, HashOf(data.Picture(kFinalePictureOffset))) << "line " << i;
    if (i > first(9)) {
      ASSERT_GE(PositionOf(t[i]), PositionOf(t[i - 1])) << "line " << i;
    }
  }
  EXPECT_GT(PositionOf(t.back()), 0) << "the second song plays";
  const uint64_t held_us = t.back().time_us - t[end(8) - 1].time_us;
  EXPECT_LE(held_us, 10'000'000u + 1);
  EXPECT_GT(held_us + kRefreshUs, 10'000'000u);

  // The closing text, on the console and on standard output.
  EXPECT_EQ(show.console, ClosingText());
  EXPECT_EQ(show.out, ClosingText());
  EXPECT_EQ(std::count(show.console.begin(), show.console.end(), '\n'), 20);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WholeShow, testing::Values("on", "off"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "on" ? "SoundCard" : "SilentDriver";
                         });

// 16-bit stereo samples of a WAV file from `first` to `end` (frames), all zero?
bool Silent(const std::vector<uint8_t>& wav, uint64_t first, uint64_t end) {
  const uint64_t frames = (wav.size() - 44) / 4;
  end = std::min(end, frames);
  return std::all_of(wav.begin() + 44 + 4 * first, wav.begin() + 44 + 4 * end,
                     [](uint8_t b) { return b == 0; });
}

TEST(WholeShowSound, TwoRunsRecordTheSameAndTheMusicStartsAfterTheWalk) {
  TempDir dir;
  Show one({"--sound", "on"}, dir.path() / "one");
  Show two({"--sound", "on"}, dir.path() / "two");
  const ShowOutcome a = one.Finish();
  const ShowOutcome b = two.Finish();
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  ASSERT_TRUE(a.has_audio);
  const std::vector<uint8_t> trace = ReadBytes(a.record_dir / "trace.txt");
  const std::vector<uint8_t> wav = ReadBytes(a.record_dir / "audio.wav");
  EXPECT_TRUE(trace == ReadBytes(b.record_dir / "trace.txt")) << "trace.txt differs";
  EXPECT_TRUE(wav == ReadBytes(b.record_dir / "audio.wav")) << "audio.wav differs";
  EXPECT_EQ(a.console, b.console);

  // Silence until the walk's last refresh, when playback starts; then the first song is heard,
  // and at the end the second one. The sound reaches the last refresh.
  const ShowData data;
  const std::vector<int> scenes = TellScenes(a.trace, data);
  const size_t last_walk = std::find(scenes.begin(), scenes.end(), 2) - scenes.begin() - 1;
  ASSERT_EQ(scenes[last_walk], 1);
  const uint64_t start = hosts::SampleAt(a.trace[last_walk].time_us * 1000);
  const uint64_t frames = (wav.size() - 44) / 4;
  const uint64_t last = a.trace.size() - 1;
  EXPECT_GE(frames, hosts::RefreshFirstSample(last));
  EXPECT_LE(frames, hosts::RefreshFirstSample(last + 2));
  EXPECT_TRUE(Silent(wav, 0, start));
  EXPECT_FALSE(Silent(wav, start, start + 2 * machine::kAudioRate)) << "the first song";
  EXPECT_FALSE(Silent(wav, frames - 2 * machine::kAudioRate, frames)) << "the second song";
}

}  // namespace
}  // namespace e2e
