// The control bar's layout, hit testing and drawing. Everything is in whole bar pixels blown up by
// the layout's unit (a picture of 600 window pixels or more gets two), drawn with the text
// screen's 8x16 glyphs and filled rectangles, over a translucent dark strip.
#include "hosts/window/ControlBar.h"

#include <algorithm>

#include "hosts/picture/TextScreen.h"

namespace hosts {
namespace {

constexpr uint32_t kStrip = 0xC0101018;
constexpr uint32_t kInk = 0xFFF0F0F0;
constexpr uint32_t kDim = 0xFF707080;
constexpr uint32_t kPlayed = 0xFFE8E8F8;
constexpr uint32_t kMark = 0xFFFFC040;
constexpr int kHeight = 24;  // bar pixels
constexpr int kGlyphW = 8;
constexpr int kGlyphH = 16;

bool Inside(const Rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Drawing into the bar's image, in window pixels relative to the bar's top-left corner.
class Canvas {
 public:
  Canvas(OsdImage& image, const Rect& bar, int unit) : image_(image), bar_(bar), unit_(unit) {}

  void Fill(int x, int y, int w, int h, uint32_t colour) {
    const int x0 = std::max(0, x - bar_.x), y0 = std::max(0, y - bar_.y);
    const int x1 = std::min(image_.w, x - bar_.x + w), y1 = std::min(image_.h, y - bar_.y + h);
    for (int row = y0; row < y1; ++row) {
      std::fill(image_.argb.begin() + static_cast<ptrdiff_t>(row) * image_.w + x0,
                image_.argb.begin() + static_cast<ptrdiff_t>(row) * image_.w + x1, colour);
    }
  }
  // Text with its top-left at (x, y), in glyphs of 8x16 bar pixels.
  void Text(int x, int y, const std::string& text, uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* rows = TextGlyphRows(text[i]);
      if (rows == nullptr) continue;
      for (int gy = 0; gy < kGlyphH; ++gy) {
        for (int gx = 0; gx < kGlyphW; ++gx) {
          if ((rows[gy] & (0x80 >> gx)) == 0) continue;
          Fill(x + (static_cast<int>(i) * kGlyphW + gx) * unit_, y + gy * unit_, unit_, unit_,
               colour);
        }
      }
    }
  }
  // A play triangle pointing right in the square r.
  void Triangle(const Rect& r, uint32_t colour) {
    const int size = r.h / 2;
    const int left = r.x + (r.w - size) / 2 + size / 8;
    const int top = r.y + (r.h - size) / 2;
    for (int col = 0; col < size; ++col) {
      const int half = (size - col) / 2;
      Fill(left + col, top + size / 2 - half, 1, 2 * half, colour);
    }
  }

 private:
  OsdImage& image_;
  Rect bar_;
  int unit_;
};

}  // namespace

std::string ClockText(machine::TimeNs ns) {
  const uint64_t seconds = ns / 1'000'000'000ull;
  const std::string ss = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

std::string ExactClockText(machine::TimeNs ns) {
  const std::string ms = std::to_string(ns / 1'000'000ull % 1000 + 1000);
  return ClockText(ns) + "." + ms.substr(1);
}

bool ControlBar::Visible(Clock::time_point now) const {
  return hover_ || dragging_ || now < HidesAt();
}

ControlBar::Layout ControlBar::LayOut(int w, int h) {
  Layout l;
  l.unit = h >= 600 && w >= 800 ? 2 : 1;
  const int u = l.unit;
  const int height = kHeight * u;
  l.bar = {0, std::max(0, h - height), w, std::min(h, height)};
  const int y = l.bar.y;
  l.play = {0, y, height, height};
  l.step = {l.play.x + l.play.w, y, height, height};
  l.time = {l.step.x + l.step.w + 4 * u, y, 11 * kGlyphW * u, height};
  l.help = {w - height, y, height, height};
  l.fullscreen = {l.help.x - height, y, height, height};
  l.volume = {l.fullscreen.x - 9 * kGlyphW * u, y, 9 * kGlyphW * u, height};
  const int seek_x = l.time.x + l.time.w + 6 * u;
  l.seek = {seek_x, y, std::max(0, l.volume.x - 6 * u - seek_x), height};
  l.track = {l.seek.x, y + height / 2 - 2 * u, l.seek.w, 4 * u};
  return l;
}

ControlBar::Control ControlBar::Hit(const Layout& l, int x, int y) {
  if (!Inside(l.bar, x, y)) return Control::kNone;
  if (Inside(l.play, x, y)) return Control::kPlayPause;
  if (Inside(l.step, x, y)) return Control::kStep;
  if (Inside(l.seek, x, y)) return Control::kSeek;
  if (Inside(l.volume, x, y)) return Control::kVolume;
  if (Inside(l.fullscreen, x, y)) return Control::kFullscreen;
  if (Inside(l.help, x, y)) return Control::kHelp;
  return Control::kBar;
}

machine::TimeNs ControlBar::SeekTime(const Layout& l, int x) const {
  if (l.track.w <= 1 || map_.end_ns == 0) return 0;
  const int at = std::clamp(x - l.track.x, 0, l.track.w - 1);
  return static_cast<machine::TimeNs>(static_cast<double>(map_.end_ns) * at / (l.track.w - 1));
}

OsdImage ControlBar::Draw(const Layout& l, const State& state) const {
  OsdImage image;
  image.w = l.bar.w;
  image.h = l.bar.h;
  image.argb.assign(static_cast<size_t>(image.w) * image.h, kStrip);
  Canvas canvas(image, l.bar, l.unit);
  const int u = l.unit;
  const int text_y = l.bar.y + (l.bar.h - kGlyphH * u) / 2;
  // Pause/play: two bars while playing, a triangle while paused.
  if (state.paused) {
    canvas.Triangle(l.play, kInk);
  } else {
    const int bar_h = l.play.h / 2;
    const int top = l.play.y + (l.play.h - bar_h) / 2;
    canvas.Fill(l.play.x + l.play.w / 2 - 4 * u, top, 3 * u, bar_h, kInk);
    canvas.Fill(l.play.x + l.play.w / 2 + 1 * u, top, 3 * u, bar_h, kInk);
  }
  // The frame step: a smaller triangle against a bar, as players draw it.
  const Rect& st = l.step;
  const int step_h = st.h / 2;
  canvas.Triangle({st.x - 2 * u, st.y + st.h / 8, st.w, st.h * 3 / 4}, kInk);
  canvas.Fill(st.x + st.w / 2 + step_h / 4, st.y + (st.h - step_h) / 2, 2 * u, step_h, kInk);
  // The time: where the seek being dragged goes, else the refresh on screen.
  const machine::TimeNs shown = dragging_ ? drag_ns_ : state.time_ns;
  const std::string total = map_.end_ns != 0 ? ClockText(map_.end_ns) : "?";
  canvas.Text(l.time.x, text_y, ClockText(shown) + " / " + total, kInk);
  // The seek bar: the track, what has played, the scenes' marks, the knob.
  const Rect& t = l.track;
  canvas.Fill(t.x, t.y, t.w, t.h, kDim);
  if (map_.end_ns != 0 && t.w > 1) {
    const auto column = [&](machine::TimeNs ns) {
      return t.x + static_cast<int>(static_cast<double>(std::min(ns, map_.end_ns)) * (t.w - 1) /
                                    static_cast<double>(map_.end_ns));
    };
    canvas.Fill(t.x, t.y, column(shown) - t.x + 1, t.h, kPlayed);
    for (int scene = 2; scene <= kSceneCount; ++scene) {
      const machine::TimeNs start = map_.scene_start[scene - 1];
      if (start != 0) canvas.Fill(column(start) - u / 2, t.y - 3 * u, u, t.h + 6 * u, kMark);
    }
    canvas.Fill(column(shown) - 2 * u, t.y - 4 * u, 5 * u, t.h + 8 * u, kInk);
  }
  // The volume.
  const std::string volume = !state.sound  ? "no sound"
                             : state.muted ? "muted"
                                           : "vol " + std::to_string(state.volume) + "%";
  canvas.Text(l.volume.x, text_y, volume, state.sound && !state.muted ? kInk : kDim);
  // Full screen: four corners (pointing in while full screen).
  const Rect& f = l.fullscreen;
  const int s = f.h / 2;
  const int fx = f.x + (f.w - s) / 2, fy = f.y + (f.h - s) / 2, arm = s / 3, thick = 2 * u;
  for (int cx : {0, 1}) {
    for (int cy : {0, 1}) {
      const int x = fx + cx * (s - thick), y = fy + cy * (s - thick);
      const int hx = cx == 0 ? fx : fx + s - arm, vy = cy == 0 ? fy : fy + s - arm;
      canvas.Fill(hx, y, arm, thick, kInk);
      canvas.Fill(x, vy, thick, arm, kInk);
    }
  }
  canvas.Text(l.help.x + (l.help.w - kGlyphW * u) / 2, text_y, "?", kInk);
  return image;
}

}  // namespace hosts
