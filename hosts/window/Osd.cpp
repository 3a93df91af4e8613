// Drawing and timing of the window's messages.
#include "hosts/window/Osd.h"

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/common/Presenting.h"
#include "hosts/picture/TextScreen.h"

namespace hosts {
namespace {

// Rasterises a message into a pixel image and works out, for a given moment, which text shows and
// how opaque it is. Show and Keep just store their text, Show with its start time, and At and
// Changing compute the rest from those fields, so no timer runs. The fade is not in the pixels: At
// returns it as a separate opacity.
constexpr int kCellW = 8;
constexpr int kCellH = 16;
constexpr int kPadding = 4;  // cell pixels round the text
constexpr uint32_t kText = 0xFFFFFFFF;
constexpr uint32_t kBox = 0xB0000000;
constexpr auto kHold = std::chrono::nanoseconds(kMessageShowNs);
constexpr auto kFade = std::chrono::nanoseconds(kMessageFadeNs);
constexpr float kKeptOpacity = 0.5f;

}  // namespace

OsdImage DrawOsdMessage(const std::string& text, int scale) {
  scale = std::max(1, scale);
  // One line of cells per line of the text.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  OsdImage image;
  // Empty text still counts as one line, giving an 8 by 24 box at scale 1; "AB\nC" gives 24 by 40.
  const int cells_w = static_cast<int>(longest) * kCellW + 2 * kPadding;
  const int cells_h = static_cast<int>(lines.size()) * kCellH + 2 * kPadding;
  image.w = cells_w * scale;
  image.h = cells_h * scale;
  image.argb.assign(static_cast<size_t>(image.w) * image.h, kBox);
  for (size_t n = 0; n < lines.size(); ++n) {
    for (size_t i = 0; i < lines[n].size(); ++i) {
      const uint8_t* rows = TextGlyphRows(lines[n][i]);
      // A character without a glyph still takes up its cell, as plain box.
      if (rows == nullptr) continue;
      for (int y = 0; y < kCellH; ++y) {
        for (int x = 0; x < kCellW; ++x) {
          // The top bit of a glyph row is its leftmost pixel.
          if ((rows[y] & (0x80 >> x)) == 0) continue;
          const int left = (kPadding + static_cast<int>(i) * kCellW + x) * scale;
          const int top = (kPadding + static_cast<int>(n) * kCellH + y) * scale;
          for (int dy = 0; dy < scale; ++dy) {
            uint32_t* row = image.argb.data() + static_cast<size_t>(top + dy) * image.w + left;
            std::fill(row, row + scale, kText);
          }
        }
      }
    }
  }
  return image;
}

// Rounds down to keep whole pixels: 1080 gives 3, anything below 600 gives 1.
int OsdScale(int picture_h) { return std::max(1, picture_h / 300); }

void Osd::Show(const std::string& text, Clock::time_point now) {
  if (!enabled_) return;
  text_ = text;
  shown_at_ = now;
}

void Osd::Keep(const std::string& text) {
  if (enabled_) kept_ = text;
}

Osd::Now Osd::At(Clock::time_point now) const {
  Now shown;
  if (!text_.empty() && now < shown_at_ + kHold + kFade) {
    const float left = std::chrono::duration<float>(shown_at_ + kHold + kFade - now).count();
    // The ratio exceeds 1 during the hold, so it is capped; halfway through the fade it is 0.5.
    shown = {text_, std::min(1.0f, left / std::chrono::duration<float>(kFade).count())};
  }
  // A different message hides the kept one until it has faded out.
  if (kept_.empty() || (!shown.text.empty() && shown.text != kept_)) return shown;
  // The kept message fades only down to its faint level.
  return {kept_, std::max(shown.opacity, kKeptOpacity)};
}

bool Osd::Changing(Clock::time_point now) const {
  // The extra 100 ms leave time for a draw after the end, which clears the last faint image.
  return !text_.empty() && now < shown_at_ + kHold + kFade + std::chrono::milliseconds(100);
}

}  // namespace hosts
