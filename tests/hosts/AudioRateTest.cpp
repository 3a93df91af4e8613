// The feed's rate control over long runs, simulated in nanoseconds without threads: the card
// pushes what falls due on the host's clock every 10 ms (sometimes late, as a busy machine thread
// is), and the device asks for a buffer at a clock of its own, a little fast or slow, with some
// jitter. A steady sine goes through, so a skipped or doubled frame or a broken phase would show
// as a kink in the waveform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/window/AudioOut.h"

namespace {

constexpr uint32_t kRate = machine::kAudioRate;
constexpr int kAmplitude = 10000;
constexpr uint32_t kSinePeriodFrames = 128;  // 345 Hz

struct ClockRun {
  int device_fast_permille = 0;  // the device's clock against the host's
  uint32_t device_frames = 1024;
  int seconds = 600;
  int stall_at_s = -1;  // the producer stops for stall_ms here, then catches up at once
  int stall_ms = 0;
  int settle_s = 60;  // the fill and ratio checks start here
};

struct Outcome {
  uint64_t underruns = 0;
  uint64_t dropped = 0;
  uint32_t min_fill = UINT32_MAX;  // before any callback that plays, after the first
  uint32_t max_fill = 0;
  double max_fill_error = 0;            // after settling: smoothed over a second against the target
  double min_ratio = 2, max_ratio = 0;  // after settling
  double max_ratio_change = 0;          // between consecutive callbacks, after settling
  int max_step = 0;                     // sample to sample, where the output plays
  int max_curvature = 0;                // second difference, where the output plays
  bool taken_matches = true;            // FramesTaken == frames pushed - frames buffered
};

// A deterministic jitter in [0, range).
struct Jitter {
  uint32_t state = 12345;
  uint32_t Next(uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  }
};

Outcome Simulate(const ClockRun& run) {
  std::array<int16_t, 2 * kSinePeriodFrames> sine{};
  for (uint32_t n = 0; n < kSinePeriodFrames; ++n) {
    const double angle = 2 * std::numbers::pi * n / kSinePeriodFrames;
    sine[2 * n] = static_cast<int16_t>(std::lround(kAmplitude * std::sin(angle)));
    sine[2 * n + 1] = static_cast<int16_t>(std::lround(kAmplitude * std::cos(angle)));
  }
  hosts::AudioFeed feed(1u << 16);
  Outcome outcome;
  Jitter jitter;
  const uint32_t n = run.device_frames;
  const uint32_t target = std::max(hosts::AudioFeed::kPrefillFrames + n / 2, 2 * n);
  const double callback_ns = n * 1e9 / (kRate * (1 + run.device_fast_permille / 1000.0));
  const int64_t end_ns = int64_t{run.seconds} * 1000000000;
  const int64_t stall_from_ns = int64_t{run.stall_at_s} * 1000000000;
  const int64_t stall_to_ns = stall_from_ns + int64_t{run.stall_ms} * 1000000;

  std::vector<int16_t> block;
  std::vector<int16_t> out(2 * size_t{n});
  uint64_t pushed = 0;
  int64_t push_ns = 0;  // the next push: every 10 ms, up to 3 ms late
  uint64_t callbacks = 0;
  std::array<int16_t, 2> last{}, before_last{};
  int playing_run = 0;  // consecutive frames played, for the step and curvature checks
  double ratio_before = 0;
  double fill_average = 0;
  int64_t callback_at = 0;  // the device's clock, up to 1 ms late
  for (;;) {
    if (push_ns <= callback_at) {
      if (push_ns >= end_ns) break;
      if (push_ns < stall_from_ns || push_ns >= stall_to_ns) {
        const uint64_t due = static_cast<uint64_t>(push_ns) * kRate / 1000000000;
        block.clear();
        for (; pushed < due; ++pushed) {
          const size_t at = 2 * (pushed % kSinePeriodFrames);
          block.insert(block.end(), {sine[at], sine[at + 1]});
        }
        feed.Push(block.data(), static_cast<uint32_t>(block.size() / 2));
      }
      push_ns = (push_ns / 10000000 + 1) * 10000000 + int64_t{jitter.Next(3000)} * 1000;
      continue;
    }
    const uint32_t fill = feed.FramesBuffered();
    const uint64_t underruns = feed.Underruns();
    const uint64_t taken = feed.FramesTaken();
    feed.Fill(out.data(), n);
    ++callbacks;
    const int64_t this_callback_at = callback_at;
    callback_at = static_cast<int64_t>(callbacks * callback_ns) + int64_t{jitter.Next(1000)} * 1000;
    if (feed.FramesTaken() != pushed - feed.FramesBuffered()) outcome.taken_matches = false;
    const bool played_all = feed.Underruns() == underruns && feed.FramesTaken() != taken;
    if (played_all && playing_run > 0) {
      outcome.min_fill = std::min(outcome.min_fill, fill);
      outcome.max_fill = std::max(outcome.max_fill, fill);
    }
    if (this_callback_at >= int64_t{run.settle_s} * 1000000000) {
      fill_average += (fill - fill_average) / 47;  // about a second of callbacks
      if (this_callback_at >= int64_t{run.settle_s + 1} * 1000000000) {
        outcome.max_fill_error = std::max(outcome.max_fill_error, std::abs(fill_average - target));
        outcome.min_ratio = std::min(outcome.min_ratio, feed.Ratio());
        outcome.max_ratio = std::max(outcome.max_ratio, feed.Ratio());
        outcome.max_ratio_change =
            std::max(outcome.max_ratio_change, std::abs(feed.Ratio() - ratio_before));
      }
    } else {
      fill_average = fill;
    }
    ratio_before = feed.Ratio();
    if (!played_all) {
      playing_run = 0;
      continue;
    }
    // A play that starts from silence starts the converter afresh, which rings for its first
    // frames; the waveform's checks start after them.
    if (playing_run == 0) playing_run = -2 * static_cast<int>(hosts::Resampler::kDelayFrames);
    for (uint32_t i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        const int sample = out[2 * i + c];
        if (playing_run >= 1) {
          outcome.max_step = std::max(outcome.max_step, std::abs(sample - last[c]));
        }
        if (playing_run >= 2) {
          outcome.max_curvature =
              std::max(outcome.max_curvature, std::abs(sample - 2 * last[c] + before_last[c]));
        }
        before_last[c] = last[c];
        last[c] = static_cast<int16_t>(sample);
      }
      ++playing_run;
    }
  }
  outcome.underruns = feed.Underruns();
  outcome.dropped = feed.FramesDropped();
  return outcome;
}

// Bounds that hold wherever the output plays: a 375 Hz sine of amplitude 10000 moves by at most
// 491 per frame (2 % more at the widest ratio) and bends by at most 24 (the second difference);
// resampling and rounding add a few units. A lost or doubled frame moves it by hundreds.
constexpr int kMaxStep = 503;
constexpr int kMaxCurvature = 32;

struct DeviceClock {
  int fast_permille;
  uint32_t buffer_frames;
};

std::ostream& operator<<(std::ostream& out, const DeviceClock& c) {
  return out << c.fast_permille << " permille fast, " << c.buffer_frames << "-frame buffers";
}

class AudioFeedRateAtClock : public testing::TestWithParam<DeviceClock> {};

TEST_P(AudioFeedRateAtClock, TenMinutesWithoutUnderrun) {
  const DeviceClock c = GetParam();
  ClockRun run;
  run.device_fast_permille = c.fast_permille;
  run.device_frames = c.buffer_frames;
  const Outcome o = Simulate(run);
  EXPECT_EQ(o.underruns, 0u);
  EXPECT_EQ(o.dropped, 0u);
  EXPECT_TRUE(o.taken_matches);
  // The start's dip while the steering learns the clocks' offset stays well clear of a buffer,
  // and afterwards the fill holds its target within a few milliseconds.
  const uint32_t target =
      std::max(hosts::AudioFeed::kPrefillFrames + c.buffer_frames / 2, 2 * c.buffer_frames);
  EXPECT_GT(o.min_fill, c.buffer_frames + c.buffer_frames / 4);
  EXPECT_LT(o.max_fill, target + c.buffer_frames);
  EXPECT_LT(o.max_fill_error, 128);
  // The ratio sits at the clocks' quotient, steady to 0.15 % (0.2 % for 4096-frame buffers, 93 ms
  // at the card's 44.1 kHz), and moves by hundredths of a percent from one buffer to the next (a
  // little more for long buffers, whose fill readings are fewer and each as unsteady, by up to one
  // of the card's 10 ms hand-overs).
  const double quotient = 1 / (1 + c.fast_permille / 1000.0);
  const double steady = c.buffer_frames > 2048 ? 0.002 : 0.0015;
  EXPECT_GT(o.min_ratio, quotient - steady);
  EXPECT_LT(o.max_ratio, quotient + steady);
  EXPECT_LT(o.max_ratio_change, 0.0005 * std::max(1.0, c.buffer_frames / 2048.0));
  EXPECT_LE(o.max_step, kMaxStep);
  EXPECT_LE(o.max_curvature, kMaxCurvature);
}

// Slow, equal, fast as SDL's dummy driver usually is, as fast as it can be, and a device that asks
// for large buffers.
INSTANTIATE_TEST_SUITE_P(Clocks, AudioFeedRateAtClock,
                         testing::Values(DeviceClock{-8, 1024}, DeviceClock{0, 1024},
                                         DeviceClock{8, 1024}, DeviceClock{16, 1024},
                                         DeviceClock{8, 4096}),
                         [](const testing::TestParamInfo<DeviceClock>& info) {
                           const int p = info.param.fast_permille;
                           const std::string clock = p == 0  ? "equal"
                                                     : p < 0 ? "slow" + std::to_string(-p)
                                                             : "fast" + std::to_string(p);
                           return clock + "_" + std::to_string(info.param.buffer_frames);
                         });

// The producer stops for 200 ms and then hands over everything that fell due at once: one
// underrun, and the start after it skips the backlog instead of playing it about 140 ms late at a
// raised pitch for seconds; three seconds later the ratio is back in its band.
TEST(AudioFeedRate, AStallCostsOneUnderrunAndItsBacklogIsSkipped) {
  ClockRun run;
  run.device_fast_permille = 8;
  run.seconds = 180;
  run.stall_at_s = 100;
  run.stall_ms = 200;
  run.settle_s = 103;
  const Outcome o = Simulate(run);
  EXPECT_EQ(o.underruns, 1u);
  EXPECT_GT(o.dropped, 6000u);  // most of the 9600 frames that fell due during the stall
  EXPECT_LT(o.dropped, 9600u);
  EXPECT_TRUE(o.taken_matches);
  EXPECT_LT(o.max_fill_error, 128);
  EXPECT_GT(o.min_ratio, 1 / 1.008 - 0.0015);
  EXPECT_LT(o.max_ratio, 1 / 1.008 + 0.0015);
  EXPECT_LE(o.max_step, kMaxStep);
  EXPECT_LE(o.max_curvature, kMaxCurvature);
}

}  // namespace

namespace {

// The resampler's response: sines up to 16 kHz come out within 0.5 dB of their level at the
// steered ratios (the linear interpolation before lost 2.4 dB at 12-16 kHz); it holds back only
// its own few frames.
TEST(Resampler, PassesTheTrebleWithinHalfADecibelAtTheSteeredRatios) {
  constexpr uint32_t kFrames = 24000;
  for (const double ratio : {0.98, 1.0, 1.02}) {
    for (const double hz : {1000.0, 8000.0, 12000.0, 16000.0}) {
      hosts::AudioRing ring(1u << 16);
      std::vector<int16_t> in(2 * size_t{kFrames});
      for (uint32_t n = 0; n < kFrames; ++n) {
        const double s = 16000 * std::sin(2 * std::numbers::pi * hz * n / kRate);
        in[2 * n] = in[2 * n + 1] = static_cast<int16_t>(std::lround(s));
      }
      ring.Push(in.data(), kFrames);
      hosts::Resampler resampler;
      uint64_t taken = 0;
      const uint32_t want = static_cast<uint32_t>(kFrames / ratio) - 200;
      std::vector<int16_t> out(2 * size_t{want});
      const uint32_t played = resampler.Play(ring, out.data(), want, ratio, taken);
      ASSERT_EQ(played, want) << ratio << " " << hz;
      EXPECT_NEAR(static_cast<double>(taken) - played * ratio, hosts::Resampler::kDelayFrames, 3)
          << ratio << " " << hz;
      double sum = 0;
      for (uint32_t i = 1000; i < played; ++i) sum += static_cast<double>(out[2 * i]) * out[2 * i];
      const double rms = std::sqrt(sum / (played - 1000));
      const double db = 20 * std::log10(rms / (16000 / std::sqrt(2.0)));
      EXPECT_LT(std::abs(db), 0.5) << ratio << " " << hz << " Hz: " << db << " dB";
    }
  }
}

}  // namespace
