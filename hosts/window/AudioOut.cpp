// The audio device and its callback.
#include "hosts/window/AudioOut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hosts {

namespace {

// A sound that begins this long after its stream did began after the run was shown: the card's
// chunks come every 10 ms, so one already playing when the run goes live sends its first sooner.
constexpr machine::TimeNs kLateSoundNs = 20'000'000;
// The card's frames of one start of its output follow on in time to within a nanosecond (each
// is stamped with its own time, floored); a start anew breaks that.
constexpr double kFollowOnNs = 2;

}  // namespace

void AudioFeed::BeginStream(machine::TimeNs live_ns) {
  stream_live_ns_ = live_ns;
  stream_sounded_ = false;
  awaited_since_ns_.store(0, std::memory_order_relaxed);
  stream_base_.store(offered_, std::memory_order_release);
}

void AudioFeed::Push(const int16_t* frames, uint32_t frame_count, machine::TimeNs time_ns) {
  if (frame_count > 0 && time_ns != kNoTime) {
    // The stream's first sound when it comes later than the run was shown (the music after the
    // walk), or the card's output starting anew within the stream (the finale's music).
    const bool begins = !stream_sounded_
                            ? time_ns >= stream_live_ns_ + kLateSoundNs
                            : std::abs(static_cast<double>(time_ns) - next_time_ns_) > kFollowOnNs;
    if (begins) {
      first_sound_ns_.store(time_ns, std::memory_order_relaxed);
      sound_from_.store(offered_ - stream_base_.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
      awaited_since_ns_.store(machine::HostSteadyNs(), std::memory_order_release);
    }
    next_time_ns_ = static_cast<double>(time_ns) + frame_count * (1e9 / machine::kAudioRate);
  }
  if (frame_count > 0) stream_sounded_ = true;
  offered_ += frame_count;
  const uint32_t pushed = ring_.Push(frames, frame_count);
  if (pushed < frame_count) {
    dropped_ += frame_count - pushed;
    taken_.fetch_add(frame_count - pushed, std::memory_order_acq_rel);
  }
}

bool AudioFeed::AwaitingSound(int64_t now_ns, machine::TimeNs picture_ns) const {
  const int64_t since = awaited_since_ns_.load(std::memory_order_acquire);
  if (since == 0 || paused_ || now_ns - since > kSoundWaitNs) return false;
  const machine::TimeNs lead = std::clamp<machine::TimeNs>(
      picture_ns - first_sound_ns_.load(std::memory_order_relaxed), 0, machine::RefreshTime(1));
  const uint64_t frames = std::max<uint64_t>(1, lead * machine::kAudioRate / 1'000'000'000);
  return FramesHeard(now_ns) < sound_from_.load(std::memory_order_relaxed) + frames;
}

void AudioFeed::PushStep(const int16_t* frames, uint32_t frame_count, machine::TimeNs time_ns) {
  Push(frames, frame_count, time_ns);
  // After the frames are in the ring, so the callback finds at least as many to drop.
  stepped_.fetch_add(frame_count, std::memory_order_acq_rel);
}

void AudioFeed::DropForSteps() {
  const uint64_t pending = StepFramesPending();
  if (pending == 0) return;
  // Fewer waiting only when the ring was full: the rest were dropped and counted then.
  const uint32_t skipped =
      ring_.Skip(static_cast<uint32_t>(std::min<uint64_t>(pending, UINT32_MAX)));
  taken_.fetch_add(skipped, std::memory_order_acq_rel);
  step_dropped_.fetch_add(pending, std::memory_order_acq_rel);
  filled_from_ += skipped;
}

void AudioFeed::Fill(int16_t* out, uint32_t frame_count) {
  Fill(out, frame_count, machine::HostSteadyNs());
}

uint64_t AudioFeed::FramesHeard(int64_t now_ns) const {
  double from = 0;
  uint32_t span = 0;
  double ratio = 1;
  int64_t at_ns = 0;
  uint64_t step_dropped = 0;
  for (;;) {
    const uint32_t seq = heard_seq_.load(std::memory_order_acquire);
    if (seq % 2 != 0) continue;  // being written
    from = heard_from_.load(std::memory_order_relaxed);
    span = heard_span_.load(std::memory_order_relaxed);
    ratio = heard_ratio_.load(std::memory_order_relaxed);
    at_ns = heard_at_ns_.load(std::memory_order_relaxed);
    step_dropped = heard_step_dropped_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (heard_seq_.load(std::memory_order_relaxed) == seq) break;
  }
  const double played = std::clamp((now_ns - at_ns) * (machine::kAudioRate / 1e9), 0.0, 1.0 * span);
  // Steps' frames count as heard at once; those the ring's frames were dropped for are in `from`.
  const uint64_t stepped = stepped_.load(std::memory_order_acquire) - step_dropped;
  const double heard = from + played * ratio + static_cast<double>(stepped);
  const auto base = static_cast<double>(stream_base_.load(std::memory_order_acquire));
  return heard > base ? static_cast<uint64_t>(heard - base) : 0;
}

void AudioFeed::Fill(int16_t* out, uint32_t frame_count, int64_t now_ns) {
  // The buffer the last callback filled begins to be heard now.
  heard_seq_.fetch_add(1, std::memory_order_acq_rel);
  heard_from_.store(filled_from_, std::memory_order_relaxed);
  heard_span_.store(filled_span_, std::memory_order_relaxed);
  heard_ratio_.store(filled_ratio_, std::memory_order_relaxed);
  heard_at_ns_.store(now_ns, std::memory_order_relaxed);
  heard_step_dropped_.store(filled_step_dropped_, std::memory_order_relaxed);
  heard_seq_.fetch_add(1, std::memory_order_release);
  // Until something plays, what is heard stays where it is.
  filled_from_ += filled_span_ * filled_ratio_;
  filled_span_ = 0;
  // The stream's start first: the steps counted before it began are then seen, and dropped from
  // the frames of their own stream.
  const uint64_t base = stream_base_.load(std::memory_order_acquire);
  DropForSteps();
  filled_step_dropped_ = step_dropped_.load(std::memory_order_relaxed);
  if (paused_) {
    std::memset(out, 0, 4 * size_t{frame_count});
    return;
  }
  // Frames of an earlier stream still waiting: everything offered before the stream began has
  // been taken or is in the ring, in order.
  const uint64_t taken_so_far = taken_.load(std::memory_order_acquire);
  if (taken_so_far < base) {
    const auto stale = static_cast<uint32_t>(std::min<uint64_t>(base - taken_so_far, UINT32_MAX));
    taken_.fetch_add(ring_.Skip(stale), std::memory_order_acq_rel);
    holding_ = true;
  }
  device_frames_ = std::max(device_frames_, frame_count);
  const uint32_t prefill =
      std::min(std::max(kPrefillFrames, device_frames_ + device_frames_ / 2), ring_.Capacity() / 2);
  const uint32_t target = prefill + device_frames_ / 2;
  uint32_t fill = ring_.Available();
  if (holding_ && fill >= prefill) {
    holding_ = false;
    if (fill > prefill + device_frames_) {
      const uint32_t skipped = ring_.Skip(fill - target);
      dropped_ += skipped;
      taken_.fetch_add(skipped, std::memory_order_acq_rel);
      fill -= skipped;
    }
    steer_.Restart(target);
    resampler_.Reset();
  }
  uint32_t played = 0;
  if (!holding_) {
    const double ratio = steer_.Update(fill, frame_count);
    ratio_.store(ratio, std::memory_order_relaxed);
    uint64_t taken = 0;
    played = resampler_.Play(ring_, out, frame_count, ratio, taken);
    const uint64_t taken_now = taken_.fetch_add(taken, std::memory_order_acq_rel) + taken;
    smoothed_fill_.store(steer_.SmoothedFill(), std::memory_order_relaxed);
    const double end = static_cast<double>(taken_now) - resampler_.HeldFrames();
    filled_from_ = end - played * ratio;
    filled_span_ = played;
    filled_ratio_ = ratio;
    if (played < frame_count) {
      ++underruns_;
      holding_ = true;
    }
  }
  std::memset(out + 2 * size_t{played}, 0, 4 * size_t{frame_count - played});
  const int gain = muted_ ? 0 : gain_.load();
  if (gain != 100) {
    const auto factor = static_cast<int32_t>(std::lround(AmplitudeOf(gain) * 32768));
    for (uint32_t i = 0; i < 2 * played; ++i) {
      out[i] = static_cast<int16_t>((int32_t{out[i]} * factor) >> 15);
    }
  }
}

double AudioFeed::AmplitudeOf(int percent) {
  return percent <= 0 ? 0.0 : std::pow(percent / 100.0, 1 / 0.6);
}

AudioOut::AudioOut() : feed_(1u << 16) {}

AudioOut::~AudioOut() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOut::Open(std::string& error) {
  SDL_AudioSpec wanted = {};
  wanted.freq = static_cast<int>(machine::kAudioRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = &AudioOut::Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained = {};
  // The rate and the sample format are the card's; only the buffer size may differ.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    error = SDL_GetError();
    return false;
  }
  buffer_frames_ = obtained.samples;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

uint64_t AudioOut::FramesConsumed() const { return feed_.FramesHeard(machine::HostSteadyNs()); }

void AudioOut::OnAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) {
  feed_.Push(frames, frame_count, time_ns);
}

void AudioOut::OnStepAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) {
  feed_.PushStep(frames, frame_count, time_ns);
}

void AudioOut::Callback(void* self, Uint8* stream, int bytes) {
  auto* out = static_cast<AudioOut*>(self);
  out->feed_.Fill(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

}  // namespace hosts
