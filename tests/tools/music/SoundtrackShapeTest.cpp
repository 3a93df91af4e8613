// The soundtrack's shape as a listener meets it, measured on the generated modules at the shared
// mix settings: the sections' loudness (a quiet break, the last drop the loudest part and not
// out-shouted by the riser before it), the tunnel's turns standing out of the beat, an ending
// that rings out instead of stopping, a finale that enters as loud as the show and with a low
// end, and a wide stereo field with the low end in the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MixSettings.h"
#include "tools/s3m/Loudness.h"
#include "tools/s3m/Render.h"

namespace {

std::vector<uint8_t> DataFile(const char* name) {
  std::ifstream in(std::string(QUORVINT_DATA_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const s3m::Rendering& MainSong() {
  static const s3m::Rendering rendering = s3m::Render(DataFile("quorvint.s3m"));
  return rendering;
}

constexpr size_t kRowFrames = 6 * kMixRateHz / 50;  // speed 6 at tempo 125

// Frames [first, first + count) of orders [first_order, end_order).
struct Span {
  size_t first, count;
};
Span Orders(const s3m::Rendering& rendering, int first_order, int end_order) {
  const s3m::OrderSpan& first = rendering.orders.at(static_cast<size_t>(first_order));
  const s3m::OrderSpan& last = rendering.orders.at(static_cast<size_t>(end_order - 1));
  return {first.first_frame, last.first_frame + last.frame_count - first.first_frame};
}
size_t RowFrame(const s3m::Rendering& rendering, int order, int row) {
  return rendering.orders.at(static_cast<size_t>(order)).first_frame + row * kRowFrames;
}

// Mean power of both channels over frames [first, first + count), in dB of full scale.
double PowerDb(const std::vector<double>& left, const std::vector<double>& right, size_t first,
               size_t count) {
  double sum = 0.0;
  for (size_t i = first; i < first + count; ++i) sum += left[i] * left[i] + right[i] * right[i];
  return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-20);
}

// The rendering split into its channels, low-passed at `low_hz` by two one-pole stages (0: as
// it is), or with that low part taken away when `high` is set.
struct Bands {
  std::vector<double> left, right;
};
Bands Split(const s3m::Rendering& rendering, double low_hz = 0.0, bool high = false) {
  Bands bands;
  const double a = low_hz > 0.0 ? 1.0 - std::exp(-2.0 * 3.14159265358979 * low_hz / kMixRateHz) : 1;
  for (int c = 0; c < 2; ++c) {
    std::vector<double>& out = c == 0 ? bands.left : bands.right;
    out.reserve(rendering.FrameCount());
    double y1 = 0.0, y2 = 0.0;
    for (size_t f = 0; f < rendering.FrameCount(); ++f) {
      const double x = rendering.frames[2 * f + c] / 32768.0;
      y1 += a * (x - y1);
      y2 += a * (y1 - y2);
      out.push_back(low_hz <= 0.0 ? x : (high ? x - y2 : y2));
    }
  }
  return bands;
}

// Side (L - R) against mid (L + R), in dB.
double SideUnderMid(const Bands& bands) {
  double mid = 0.0, side = 0.0;
  for (size_t i = 0; i < bands.left.size(); ++i) {
    mid += (bands.left[i] + bands.right[i]) * (bands.left[i] + bands.right[i]);
    side += (bands.left[i] - bands.right[i]) * (bands.left[i] - bands.right[i]);
  }
  return 10.0 * std::log10(side / mid);
}

TEST(SoundtrackShape, SectionsRiseAndFallWithTheScenes) {
  const s3m::Rendering& song = MainSong();
  ASSERT_EQ("", song.error);
  ASSERT_EQ(34u, song.orders.size());
  const s3m::Loudness loudness(song);
  struct Section {
    const char* name;
    int first, end;  // orders
  };
  const Section kSections[] = {
      {"title", 0, 1},           {"intro", 1, 4},   {"first drop", 4, 8},  {"second theme", 8, 12},
      {"its full beat", 12, 16}, {"build", 19, 20}, {"half-time", 20, 22}, {"lift", 22, 24},
      {"fast tunnel", 24, 26},   {"outro", 33, 34}};
  const Span last_drop = Orders(song, 26, 33);
  const double last = loudness.Integrated(last_drop.first, last_drop.count);
  for (const Section& section : kSections) {
    const Span span = Orders(song, section.first, section.end);
    EXPECT_GT(last, loudness.Integrated(span.first, span.count) + 0.6) << section.name;
    EXPECT_GT(loudness.MaxShortTerm(last_drop.first, last_drop.count),
              loudness.MaxShortTerm(span.first, span.count) + 0.5)
        << section.name;
  }
  // The break sits near -19 LUFS, well under every drop.
  const Span quiet = Orders(song, 16, 19);
  const double pause = loudness.MedianShortTerm(quiet.first, quiet.count);
  EXPECT_NEAR(pause, -19.0, 1.5);
  for (const auto& [first, end] : {std::pair{4, 8}, {12, 16}, {22, 24}, {26, 33}}) {
    const Span drop = Orders(song, first, end);
    EXPECT_GT(loudness.MedianShortTerm(drop.first, drop.count), pause + 3.0) << "orders " << first;
  }
  // The riser's bar, heard through the 3 s before the drop lands, stays under the drop.
  const size_t landing = last_drop.first / s3m::Loudness::kBlockFrames - 1;
  EXPECT_LT(loudness.ShortTerm(landing),
            loudness.MedianShortTerm(last_drop.first, last_drop.count));
  // The whole song now has a range to speak of (a flat mix measures about 2 LU).
  EXPECT_GT(loudness.Range(0, song.FrameCount()), 4.0);
}

TEST(SoundtrackShape, TheTunnelsTurnsStandOutOfTheBeat) {
  // Rows 6, 18, 30 and 42 of orders 4 to 7 against the other off-beats (rows 2, 10, 14, ...).
  const s3m::Rendering& song = MainSong();
  ASSERT_EQ("", song.error);
  const Bands bands = Split(song);
  double turns = 0.0, others = 0.0, quietest_turn = 0.0, loudest_other = -200.0;
  int turn_count = 0, other_count = 0;
  for (int order = 4; order < 8; ++order) {
    for (int row = 2; row < 64; row += 4) {
      const double db = PowerDb(bands.left, bands.right, RowFrame(song, order, row), kRowFrames);
      if (row == 6 || row == 18 || row == 30 || row == 42) {
        turns += db;
        quietest_turn = turn_count++ == 0 ? db : std::fmin(quietest_turn, db);
      } else {
        others += db;
        loudest_other = std::fmax(loudest_other, db);
        ++other_count;
      }
    }
  }
  ASSERT_EQ(16, turn_count);
  EXPECT_GT(turns / turn_count, others / other_count + 4.5);
  EXPECT_GT(quietest_turn, loudest_other + 2.0);
}

TEST(SoundtrackShape, EndsByRingingOutAndTheFinaleEntersAtTheShowsLevel) {
  const s3m::Rendering& song = MainSong();
  ASSERT_EQ("", song.error);
  // The last order lands on its chord and lets it go: its last tenth of a second is far under
  // its first half, and the level falls all through the last quarter, without a cut.
  const Bands bands = Split(song);
  const size_t outro = RowFrame(song, 33, 0), end = song.FrameCount();
  const double body = PowerDb(bands.left, bands.right, outro, 32 * kRowFrames);
  EXPECT_LT(PowerDb(bands.left, bands.right, end - 4800, 4800), body - 30.0);
  double before = 0.0;
  for (int row = 48; row < 64; row += 4) {
    const double db = PowerDb(bands.left, bands.right, RowFrame(song, 33, row), 4 * kRowFrames);
    if (row > 48) {
      EXPECT_LT(db, before) << "row " << row;
    }
    before = db;
  }

  // The finale's first ten seconds: as loud as the show, within a loudness unit and a half, and
  // with its bass from the start (below 100 Hz, within 10 dB of the whole).
  const s3m::Rendering finale = s3m::Render(DataFile("dravok.s3m"), 10);
  ASSERT_EQ("", finale.error);
  const double show = s3m::Loudness(song).Integrated();
  EXPECT_NEAR(s3m::Loudness(finale).Integrated(), show, 1.5);
  const Bands all = Split(finale), low = Split(finale, 100.0);
  const double whole = PowerDb(all.left, all.right, 0, finale.FrameCount());
  for (size_t second = 0; second < 10; ++second) {
    EXPECT_GT(PowerDb(low.left, low.right, second * kMixRateHz, kMixRateHz), whole - 10.0)
        << "second " << second;
  }
}

TEST(SoundtrackShape, TheStereoFieldIsWideWithTheLowEndInTheMiddle) {
  for (const char* name : {"quorvint.s3m", "dravok.s3m"}) {
    SCOPED_TRACE(name);
    const s3m::Rendering rendering = s3m::Render(DataFile(name));
    ASSERT_EQ("", rendering.error);
    // Above the bass the side signal is within 10 dB of the mid (a narrow mix: 12 to 13 dB);
    // under 80 Hz, where only kick and bass play, it is more than 20 dB down.
    EXPECT_GT(SideUnderMid(Split(rendering, 200.0, true)), -10.0);
    EXPECT_LT(SideUnderMid(Split(rendering, 80.0)), -20.0);
  }
}

}  // namespace
