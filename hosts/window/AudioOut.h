// The window's sound: an SDL audio device (the card's rate, 16-bit stereo, callback model, the
// device's own buffer size accepted) fed from the machine's sound card through a lock-free ring.
// The callback holds off until about 50 ms are buffered, then plays the ring at a ratio steered to
// keep its fill near a target (the device's clock is never exactly the host's), plays silence on an
// underrun (and counts it, then holds again), and applies the host's mute and volume keys.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "hosts/window/AudioRate.h"
#include "hosts/window/AudioRing.h"
#include "machine/Machine.h"

namespace hosts {

// What the callback does with one buffer: the playing state, the rate control and the gain, kept
// apart from SDL so the hold, steering, underrun and gain rules can be tried without a device.
//
// Playing starts once kPrefillFrames are buffered (a device buffer and a half when the device's
// buffers are larger than 1600 frames). From then on each callback aims at finding the prefill and
// half a device buffer waiting, the average of what the first callback finds, so the ratio starts
// at 1. A start that finds more than the prefill and a whole device buffer (the card caught up
// at once after a stall) skips the excess, which counts as dropped, rather than playing late.
class AudioFeed {
 public:
  static constexpr uint32_t kPrefillFrames = machine::kAudioRate / 20;  // 50 ms

  explicit AudioFeed(uint32_t ring_frames) : ring_(ring_frames) {}

  // Machine thread. Frames that do not fit (the device has stopped taking them) are dropped but
  // counted as taken, so the card's count of frames heard stays in step. `time_ns`, the machine
  // time of the first frame, tells when the stream's sound begins (kNoTime: at once).
  static constexpr machine::TimeNs kNoTime = -1;
  void Push(const int16_t* frames, uint32_t frame_count, machine::TimeNs time_ns = kNoTime);
  // Machine thread, during a step while paused: the frames join the ring as Push's do, and count
  // as heard (and taken) at once; the callback drops as many of the oldest frames waiting, the
  // ones a run that played the step's refresh would have played meanwhile. The ring's fill, and
  // so how far the sound runs behind the card, stays as it was.
  void PushStep(const int16_t* frames, uint32_t frame_count, machine::TimeNs time_ns = kNoTime);
  // Audio thread: fills `frame_count` frames of `out`, asked for at host time `now_ns` (steady
  // clock), when the buffer filled before this one begins to be heard.
  void Fill(int16_t* out, uint32_t frame_count, int64_t now_ns);
  void Fill(int16_t* out, uint32_t frame_count);  // asked for now

  // Either thread: source frames of this stream heard by host time `now_ns`. The device plays
  // one buffer while the callback fills the next, so the buffer filled at one callback is heard
  // from the next on, a frame each 1/44100 s; what the device adds beyond its buffer SDL does
  // not say.
  uint64_t FramesHeard(int64_t now_ns) const;
  // The ring's fill as the steering smooths it, for --verbose.
  double SmoothedFillFrames() const { return smoothed_fill_.load(std::memory_order_relaxed); }

  // Source frames of this stream done with: taken from the ring (played, held for the
  // resampling, or skipped at a start) or dropped because it was full. The card adds the output
  // latency to tell when a frame is heard.
  uint64_t FramesTaken() const {
    const uint64_t taken = taken_.load(std::memory_order_acquire) + StepFramesPending();
    const uint64_t base = stream_base_.load(std::memory_order_acquire);
    return taken > base ? taken - base : 0;
  }
  // Machine thread, before the first Push of a new run's sound: what earlier runs left in the ring
  // is not played (the callback discards it and holds for the prefill again), and FramesTaken
  // counts from the new stream's first frame. `live_ns` is the machine time the run is shown from.
  void BeginStream(machine::TimeNs live_ns = 0);
  // Window thread: the picture made at machine time `picture_ns` waits for its sound. When a
  // sound begins in a run already shown (the card's output starting after the stream did, or
  // starting anew: the music after the walk, the finale's), the ring and the device hold some
  // 60 ms or more before its first frame is heard, which the picture would otherwise lead by
  // (later pictures keep to the sound through the heard song position). So from that first frame
  // on, a picture waits until the sound of its own moment is heard, at most a refresh's worth:
  // the first picture after the sound began. Never while paused, nor longer than kSoundWaitNs
  // after the first frame came (a device that stopped).
  static constexpr int64_t kSoundWaitNs = 250'000'000;
  bool AwaitingSound(int64_t now_ns, machine::TimeNs picture_ns) const;
  // Either thread: while paused the callback plays silence and leaves the ring as it is.
  void SetPaused(bool paused) { paused_ = paused; }
  uint64_t Underruns() const { return underruns_.load(); }
  uint64_t FramesDropped() const { return dropped_.load(); }
  // Either thread: frames waiting in the ring.
  uint32_t FramesBuffered() const { return ring_.Available(); }
  // The ratio the last buffer was played at: source frames per device frame, below 1 when the
  // device runs fast against the host's clock.
  double Ratio() const { return ratio_.load(std::memory_order_relaxed); }

  void SetMuted(bool muted) { muted_ = muted; }
  bool Muted() const { return muted_; }
  // 0 to 100 percent of the full loudness: the steps sound even, as loudness goes with the
  // amplitude to the power 0.6 (half as loud is 10 dB down: 50 % is -10 dB, 70 % -5.1 dB).
  void SetGain(int percent) { gain_ = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
  int Gain() const { return gain_; }
  // The amplitude factor of a loudness in percent.
  static double AmplitudeOf(int percent);

 private:
  // Audio thread: drops the oldest frames for the steps' frames not yet dropped for.
  void DropForSteps();
  // Steps' frames counted as heard that the callback has not yet dropped the ring's frames for.
  uint64_t StepFramesPending() const {
    return stepped_.load(std::memory_order_acquire) - step_dropped_.load(std::memory_order_acquire);
  }

  AudioRing ring_;
  // Audio thread only.
  RateSteer steer_;
  Resampler resampler_;
  bool holding_ = true;
  uint32_t device_frames_ = 0;  // the largest buffer asked for so far
  uint64_t offered_ = 0;        // machine thread: frames ever pushed, dropped ones included
  std::atomic<uint64_t> stream_base_{0};  // offered_ when the stream began
  machine::TimeNs stream_live_ns_ = 0;    // machine thread: the stream's start in machine time
  bool stream_sounded_ = false;           // machine thread: the stream's first frame came
  double next_time_ns_ = 0;               // machine thread: when the next frame would follow on
  // The last sound that began in the stream (AwaitingSound): when its first frame came, on the
  // host's clock (0: none in this stream), its machine time and its place among the stream's
  // frames.
  std::atomic<int64_t> awaited_since_ns_{0};
  std::atomic<machine::TimeNs> first_sound_ns_{0};
  std::atomic<uint64_t> sound_from_{0};
  std::atomic<uint64_t> taken_{0};  // of all streams
  std::atomic<bool> paused_{false};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> muted_{false};
  std::atomic<int> gain_{100};
  std::atomic<double> ratio_{1.0};  // written by the audio thread, for reports
  std::atomic<double> smoothed_fill_{0};
  std::atomic<uint64_t> stepped_{0};       // machine thread: frames of steps, of all streams
  std::atomic<uint64_t> step_dropped_{0};  // audio thread: the ring's frames dropped for them
  // The buffer now heard, as the last callback published it (a sequence lock: the audio thread
  // writes, any thread reads): where it begins among all source frames, its output frames, their
  // ratio and when it began.
  std::atomic<uint32_t> heard_seq_{0};
  std::atomic<double> heard_from_{0};
  std::atomic<uint32_t> heard_span_{0};
  std::atomic<double> heard_ratio_{1};
  std::atomic<int64_t> heard_at_ns_{0};
  std::atomic<uint64_t> heard_step_dropped_{0};  // step_dropped_ as heard_from_ counts it
  // Audio thread: the buffer the last callback filled, heard from the next one on.
  double filled_from_ = 0;
  uint32_t filled_span_ = 0;
  double filled_ratio_ = 1;
  uint64_t filled_step_dropped_ = 0;
};

class AudioOut final : public machine::AudioSink {
 public:
  AudioOut();
  ~AudioOut() override;  // closes the device
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Opens and starts the default device; false with SDL's reason.
  bool Open(std::string& error);

  void OnAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) override;
  void OnStepAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) override;
  // What the device has played by now; the buffer it plays from is counted in already.
  uint64_t FramesConsumed() const override;
  uint32_t OutputLatencyFrames() const override { return 0; }

  AudioFeed& feed() { return feed_; }
  uint32_t BufferFrames() const { return buffer_frames_; }
  SDL_AudioDeviceID DeviceId() const { return device_; }

 private:
  static void Callback(void* self, Uint8* stream, int bytes);

  AudioFeed feed_;
  SDL_AudioDeviceID device_ = 0;
  uint32_t buffer_frames_ = 0;
};

}  // namespace hosts
