// The steering's gains and the resampling loop.
#include "hosts/window/AudioRate.h"

#include <algorithm>
#include <cmath>

#include "machine/Machine.h"

namespace hosts {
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

Resampler::Resampler() {
  int error = 0;
  state_ = src_new(SRC_SINC_FASTEST, 2, &error);
}

Resampler::~Resampler() {
  if (state_ != nullptr) src_delete(state_);
}

void Resampler::Reset() {
  if (state_ != nullptr) src_reset(state_);
  in_first_ = in_end_ = 0;
  lead_frames_ = 0;
}

uint32_t Resampler::Play(AudioRing& ring, int16_t* out, uint32_t frame_count, double ratio,
                         uint64_t& taken) {
  if (state_ == nullptr) return 0;
  const double bounded = std::clamp(ratio, 15.0 / 16, 17.0 / 16);
  uint32_t played = 0;
  while (played < frame_count) {
    const uint32_t wanted = std::min(kBlockFrames, frame_count - played);
    if (in_first_ == in_end_) {
      // Only what this block needs beyond what is held already, so that `taken` runs ahead of
      // what is heard by no more than the converter's own delay.
      const double short_by = wanted * bounded + kDelayFrames - lead_frames_;
      const auto need =
          static_cast<uint32_t>(std::clamp(std::ceil(short_by), 1.0, 1.0 * kBlockFrames));
      const uint32_t got = ring.Pop(source_.data(), need);
      taken += got;
      lead_frames_ += got;
      if (got == 0) {
        Reset();
        break;
      }
      src_short_to_float_array(source_.data(), in_.data(), static_cast<int>(2 * got));
      in_first_ = 0;
      in_end_ = got;
    }
    SRC_DATA data = {};
    data.data_in = in_.data() + 2 * size_t{in_first_};
    data.input_frames = in_end_ - in_first_;
    data.data_out = out_.data();
    data.output_frames = wanted;
    data.src_ratio = 1 / bounded;  // the converter's ratio is output frames per input frame
    if (src_process(state_, &data) != 0) {
      Reset();
      break;
    }
    in_first_ += static_cast<uint32_t>(data.input_frames_used);
    const auto made = static_cast<uint32_t>(data.output_frames_gen);
    lead_frames_ -= made * bounded;
    src_float_to_short_array(out_.data(), out + 2 * size_t{played}, static_cast<int>(2 * made));
    played += made;
  }
  return played;
}

}  // namespace hosts
