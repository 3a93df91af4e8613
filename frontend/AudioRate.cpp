// The steering's gains and the interpolation loop.
#include "frontend/AudioRate.h"

#include <algorithm>
#include <cmath>

#include "machine/Machine.h"

namespace frontend {
namespace {

// The fill reading moves by a chunk of the card's output (10 ms) and by the callback's own timing
// from one callback to the next; a second of smoothing leaves a ratio that wanders by less than
// 0.1 %, below what an ear notices as a change of pitch.
constexpr double kSmoothingS = 1.0;
// Proportional: the full 2 % when the fill is 1280 frames (27 ms) off its target; alone, it would
// let a fill error decay with a time constant of 1.3 s.
constexpr double kProportionalPerFrame = 1.0 / 64000;
// Integral: with the proportional term, a critically damped loop (natural frequency 0.375 rad/s)
// that brings the fill back to the target whatever the clocks' offset within the clamp.
constexpr double kIntegralPerFrameSecond = 1.0 / 341333;

int16_t Lerp(int16_t from, int16_t to, int64_t fraction) {
  return static_cast<int16_t>(from + ((int64_t{to - from} * fraction + (int64_t{1} << 31)) >> 32));
}

}  // namespace

void RateSteer::Restart(double target_frames) {
  target_frames_ = target_frames;
  smoothed_frames_ = target_frames;
  ratio_ = 1 + offset_;
}

double RateSteer::Update(uint32_t fill_frames, uint32_t device_frames) {
  const double dt_s = static_cast<double>(device_frames) / machine::kAudioRate;
  smoothed_frames_ += std::min(1.0, dt_s / kSmoothingS) * (fill_frames - smoothed_frames_);
  const double error_frames = smoothed_frames_ - target_frames_;
  const double proportional = kProportionalPerFrame * error_frames;
  const double offset = offset_ + kIntegralPerFrameSecond * error_frames * dt_s;
  // While the ratio is held at a limit, the offset grows no further that way: once the fill is
  // back it would otherwise overshoot by as much as it had been off.
  if (std::abs(proportional + offset) <= kMaxDeviation || std::abs(offset) < std::abs(offset_)) {
    offset_ = std::clamp(offset, -kMaxDeviation, kMaxDeviation);
  }
  ratio_ = 1 + std::clamp(proportional + offset_, -kMaxDeviation, kMaxDeviation);
  return ratio_;
}

uint32_t LinearResampler::Play(AudioRing& ring, int16_t* out, uint32_t frame_count, double ratio,
                               uint64_t& taken) {
  if (!primed_) {
    const uint32_t got = ring.Pop(source_.data(), 2);
    taken += got;
    if (got < 2) return 0;
    primed_ = true;
    phase_ = 0;
  }
  const double bounded = std::clamp(ratio, 15.0 / 16, 17.0 / 16);
  const auto step = static_cast<uint64_t>(std::llround(bounded * 4294967296.0));
  uint32_t played = 0;
  while (played < frame_count) {
    const uint32_t n = std::min(kBlockFrames, frame_count - played);
    const uint64_t end = phase_ + n * step;
    // New frames so that both frames around the phase at the block's end are at hand.
    const auto wanted = static_cast<uint32_t>(end >> 32);
    const uint32_t got = ring.Pop(&source_[4], wanted);
    taken += got;
    // Output frame j lies between source frames i = (phase + j * step) >> 32 and i + 1, both at
    // hand for every j of the block unless fewer frames came than were wanted: then only while
    // i + 1 <= got + 1.
    uint32_t count = n;
    if (got < wanted) {
      const uint64_t room = ((uint64_t{got} + 1) << 32) - phase_;
      count = static_cast<uint32_t>(std::min<uint64_t>(n, (room + step - 1) / step));
    }
    int16_t* to = out + 2 * size_t{played};
    uint64_t position = phase_;
    for (uint32_t j = 0; j < count; ++j, position += step) {
      const int64_t fraction = static_cast<uint32_t>(position);
      const int16_t* from = &source_[2 * size_t{position >> 32}];
      to[2 * j] = Lerp(from[0], from[2], fraction);
      to[2 * j + 1] = Lerp(from[1], from[3], fraction);
    }
    const uint32_t done = count;
    played += done;
    if (got < wanted) {
      primed_ = false;
      break;
    }
    std::copy_n(&source_[2 * size_t{wanted}], 4, source_.begin());
    phase_ = static_cast<uint32_t>(end);
  }
  return played;
}

}  // namespace frontend
