// Dynamic rate control for the window's sound. The card makes 44100 frames per second of the
// host's clock and the device takes them at its own, which is never exactly the same, so the audio
// callback plays the ring at a ratio close to 1 (source frames per device frame) and steers it to
// keep the ring's fill near a target. RateSteer turns one fill reading per callback into that
// ratio: a smoothed fill, a proportional term and a slow integral term that learns the two
// clocks' offset, clamped to ±2 %. Resampler plays the ring at the ratio through libsamplerate's
// band-limited sinc converter, whose state runs on from one callback to the next, so a ratio
// change never breaks the waveform and the treble passes as it is. Both belong to the audio
// thread and never allocate after they are made.
#pragma once

#include <samplerate.h>

#include <array>
#include <cstdint>

#include "hosts/window/AudioRing.h"

namespace hosts {

class RateSteer {
 public:
  // The widest deviation from 1. SDL's dummy driver sleeps whole milliseconds (21 for 1024 frames
  // instead of 21.33) and so runs up to 1.6 % fast; real devices are within 0.1 %.
  static constexpr double kMaxDeviation = 0.02;

  // A new play-out aiming at `target_frames` buffered before each callback takes its frames. The
  // smoothed fill starts at the target (ratio 1 from the offset learned so far); the offset is
  // kept, since the device's clock has not changed.
  void Restart(double target_frames);
  // One callback: the frames buffered before it takes any, and the frames it plays. Gives the
  // ratio to play them at.
  double Update(uint32_t fill_frames, uint32_t device_frames);

  double Ratio() const { return ratio_; }
  double SmoothedFill() const { return smoothed_frames_; }

 private:
  double target_frames_ = 0;
  double smoothed_frames_ = 0;
  double offset_ = 0;  // the integral term: the clocks' learned offset
  double ratio_ = 1;
};

class Resampler {
 public:
  // Frames of delay the converter adds: a frame taken from the ring is heard this much later.
  static constexpr uint32_t kDelayFrames = 20;

  Resampler();
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // The next play starts afresh from the ring's next frame.
  void Reset();
  // Plays up to `frame_count` frames into `out` at `ratio` (source frames per output frame,
  // within ±1/16 of 1), taking source frames from `ring` as the converter needs them, and adds
  // the frames it took to `taken`. Gives the frames written: fewer only when the ring ran dry,
  // after which the next play starts afresh.
  uint32_t Play(AudioRing& ring, int16_t* out, uint32_t frame_count, double ratio, uint64_t& taken);
  // Source frames taken and not yet played out (in the converter).
  double HeldFrames() const { return lead_frames_; }

 private:
  static constexpr uint32_t kBlockFrames = 256;

  SRC_STATE* state_ = nullptr;
  std::array<int16_t, 2 * kBlockFrames> source_{};
  std::array<float, 2 * kBlockFrames> in_{};
  std::array<float, 2 * kBlockFrames> out_{};
  uint32_t in_first_ = 0;  // source frames in in_ not yet taken by the converter: [first, end)
  uint32_t in_end_ = 0;
  double lead_frames_ = 0;  // source frames taken and not yet played out
};

}  // namespace hosts
