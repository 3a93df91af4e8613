// Plays a module tick by tick with libxmp into memory, noting where each order starts and which
// speeds and tempos were used; then measures peak and RMS levels of any stretch of the result.
#include "tools/s3m/Render.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/MixSettings.h"

namespace s3m {
namespace {

// Plays a module image through libxmp into one interleaved buffer and measures stretches of it.
// Player owns the libxmp context, and its Load must succeed before OrderCount or Tick is called.
// Render then takes one tick at a time, compares its order index with the last span, and appends
// its samples. Measure works on the finished buffer alone, with positions given in stereo frames.
class Player {
 public:
  Player() : context_(xmp_create_context()) {}
  ~Player() {
    if (loaded_) {
      xmp_end_player(context_);
      xmp_release_module(context_);
    }
    xmp_free_context(context_);
  }
  // A copy would free the same context twice.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  std::string Load(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> copy = image;
    const int result =
        xmp_load_module_from_memory(context_, copy.data(), static_cast<long>(copy.size()));
    if (result != 0) return "libxmp refused the module (" + std::to_string(result) + ")";
    // Set before the player starts, so that the destructor releases the module even if starting
    // fails.
    loaded_ = true;
    if (xmp_start_player(context_, kMixRateHz, 0) != 0) return "libxmp did not start";
    xmp_set_player(context_, XMP_PLAYER_INTERP, kMixSettings[kMixInterpolation].default_value);
    xmp_set_player(context_, XMP_PLAYER_MIX, kMixSettings[kMixSeparation].default_value);
    xmp_set_player(context_, XMP_PLAYER_AMP, kMixAmplification);
    xmp_set_player(context_, XMP_PLAYER_VOLUME, kMixSettings[kMixVolume].default_value);
    return {};
  }
  int OrderCount() {
    xmp_module_info info;
    xmp_get_module_info(context_, &info);
    return info.mod->len;
  }
  // The reference is to frame_, which the next call overwrites, so the caller must use it before
  // ticking again.
  const xmp_frame_info& Tick() {
    xmp_play_frame(context_);
    xmp_get_frame_info(context_, &frame_);
    return frame_;
  }

 private:
  xmp_context context_;
  bool loaded_ = false;
  xmp_frame_info frame_{};
};

}  // namespace

Rendering Render(const std::vector<uint8_t>& image, int seconds) {
  Rendering out;
  Player player;
  out.error = player.Load(image);
  if (!out.error.empty()) return out;
  out.order_count = player.OrderCount();
  const size_t wanted = static_cast<size_t>(seconds) * kMixRateHz;
  // Bounds a single pass over a song whose order index never falls. It is tested between ticks, so
  // the last tick may run past it.
  const size_t cap = size_t{30} * 60 * kMixRateHz;
  bool first = true;
  while (out.FrameCount() < (seconds > 0 ? wanted : cap)) {
    const xmp_frame_info& frame = player.Tick();
    // A falling order index marks the wrap. In a single pass the tick that shows it is discarded,
    // so the repeat adds no samples; with a fixed length, playback goes on.
    if (seconds == 0 && !out.orders.empty() && frame.pos < out.orders.back().order) {
      out.wrapped = true;
      break;
    }
    if (seconds > 0 && !out.orders.empty() && frame.pos < out.orders.back().order) {
      out.wrapped = true;
    }
    // A new span opens whenever the index changes, so an order revisited later gets another span.
    if (out.orders.empty() || out.orders.back().order != frame.pos) {
      out.orders.push_back({frame.pos, out.FrameCount(), 0});
    }
    // The first tick seeds the ranges; otherwise the initial zeros would remain as the minimums.
    if (first) {
      out.min_bpm = out.max_bpm = frame.bpm;
      out.min_speed = out.max_speed = frame.speed;
      first = false;
    }
    out.min_bpm = std::min(out.min_bpm, frame.bpm);
    out.max_bpm = std::max(out.max_bpm, frame.bpm);
    out.min_speed = std::min(out.min_speed, frame.speed);
    out.max_speed = std::max(out.max_speed, frame.speed);
    const auto* samples = static_cast<const int16_t*>(frame.buffer);
    size_t count = static_cast<size_t>(frame.buffer_size) / sizeof(int16_t);
    // Trims the last tick to the exact length: with 100 frames left, at most 200 values are taken.
    if (seconds > 0) count = std::min(count, 2 * (wanted - out.FrameCount()));
    out.frames.insert(out.frames.end(), samples, samples + count);
    out.orders.back().frame_count = out.FrameCount() - out.orders.back().first_frame;
  }
  return out;
}

Level Measure(const Rendering& rendering, size_t first, size_t count) {
  Level level;
  const size_t end = std::min(rendering.frames.size(), 2 * (first + count));
  int peak = 0;
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = 2 * first; i < end; ++i) {
    const int value = rendering.frames[i];
    peak = std::max(peak, std::abs(value));
    sum += static_cast<double>(value) * value;
    ++n;
  }
  // A silent or empty stretch keeps the -200 defaults, which avoids log10(0). A peak of 16384
  // reads about -6.02 dBFS.
  if (peak > 0) level.peak_dbfs = 20.0 * std::log10(peak / 32768.0);
  if (sum > 0.0) level.rms_dbfs = 10.0 * std::log10(sum / n / (32768.0 * 32768.0));
  return level;
}

Level Measure(const Rendering& rendering) { return Measure(rendering, 0, rendering.FrameCount()); }

}  // namespace s3m
