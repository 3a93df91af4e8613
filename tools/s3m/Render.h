// Renders a module image through libxmp at the shared mix settings and measures the result: the
// level of the whole and of each order visited, and the speeds and tempos the player went through.
// Used by the render tool and by the tests of the generated modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

struct Level {
  double peak_dbfs = -200.0;  // the largest sample of either channel
  double rms_dbfs = -200.0;   // over both channels
};

// The frames [first, first + count) played while the order index was `order`.
struct OrderSpan {
  int order = 0;
  size_t first_frame = 0;
  size_t frame_count = 0;
};

struct Rendering {
  std::string error;            // empty when the module loaded and played
  std::vector<int16_t> frames;  // interleaved left, right
  std::vector<OrderSpan> orders;
  int order_count = 0;  // the length of the module's order list, as libxmp holds it
  int min_bpm = 0, max_bpm = 0, min_speed = 0, max_speed = 0;
  bool wrapped = false;  // playback came back to order 0 from a later order
  size_t FrameCount() const { return frames.size() / 2; }
};

// seconds == 0: one pass, from order 0 until the song wraps back to it (capped at 30 minutes).
// seconds > 0: exactly that long, looping as the song does.
Rendering Render(const std::vector<uint8_t>& image, int seconds = 0);

// Level of `count` interleaved stereo frames starting at frame `first`.
Level Measure(const Rendering& rendering, size_t first, size_t count);
Level Measure(const Rendering& rendering);

}  // namespace s3m
