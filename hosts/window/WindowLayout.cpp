// The layout arithmetic. A picture pixel is 1 wide and 1.2 tall at 4:3 (320x200 shown as 4:3),
// 1 by 1 when square; stretch fills the window. The thin border adds its margin to the picture's
// size before the fit, so picture and margin scale together. Integer scaling takes the largest
// whole height factor that fits and the width the aspect gives it: a whole width factor where it
// keeps the aspect within 1 % (at 4:3 every sixth height factor: 5 across for 6 down), else the
// exact width, drawn by the sharp method.
#include "hosts/window/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace hosts {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

double PixelHeight(AspectMode aspect) { return aspect == AspectMode::k4x3 ? 1.2 : 1.0; }

int Round(double value) { return static_cast<int>(std::lround(value)); }

// How far a whole width factor may make the picture wider or narrower than its aspect.
constexpr double kAspectTolerance = 0.01;

}  // namespace

Layout LayOut(int window_w, int window_h, AspectMode aspect, ScalingMode scaling,
              BorderMode border) {
  const int margin = border == BorderMode::kThin ? kThinBorderPixels : 0;
  const double framed_w = kWidth + 2.0 * margin;
  const double framed_h = kHeight + 2.0 * margin;
  double scale_x = 1;  // window pixels per picture pixel
  double scale_y = 1;
  ScalingMode drawn = scaling;
  if (scaling == ScalingMode::kInteger) {
    const int n_x = std::max(1, static_cast<int>(window_w / framed_w));
    int n_y = std::max(1, static_cast<int>(window_h / framed_h));
    drawn = ScalingMode::kNearest;
    if (aspect == AspectMode::kStretch) {
      scale_x = n_x;
    } else {
      const double tall = PixelHeight(aspect);
      while (n_y > 1 && framed_w * n_y / tall > window_w) --n_y;
      const double across = n_y / tall;
      const int whole = Round(across);
      if (whole >= 1 && std::abs(whole / across - 1) <= kAspectTolerance) {
        scale_x = whole;
      } else {
        scale_x = across;
        drawn = ScalingMode::kSharp;
      }
    }
    scale_y = n_y;
  } else if (aspect == AspectMode::kStretch) {
    scale_x = window_w / framed_w;
    scale_y = window_h / framed_h;
  } else {
    const double tall = PixelHeight(aspect);
    const double scale = std::min(window_w / framed_w, window_h / (framed_h * tall));
    scale_x = scale;
    scale_y = scale * tall;
  }
  Layout layout;
  layout.scaling = drawn;
  layout.picture.w = std::max(1, Round(kWidth * scale_x));
  layout.picture.h = std::max(1, Round(kHeight * scale_y));
  layout.picture.x = (window_w - layout.picture.w) / 2;
  layout.picture.y = (window_h - layout.picture.h) / 2;
  if (border == BorderMode::kFill) {
    layout.border = {0, 0, window_w, window_h};
  } else if (border == BorderMode::kThin) {
    const int mx = Round(margin * scale_x);
    const int my = Round(margin * scale_y);
    layout.border = {layout.picture.x - mx, layout.picture.y - my, layout.picture.w + 2 * mx,
                     layout.picture.h + 2 * my};
  }
  return layout;
}

WindowSize DefaultWindowSize(AspectMode aspect, BorderMode border, ScalingMode scaling,
                             WindowSize room) {
  const int margin = border == BorderMode::kThin ? kThinBorderPixels : 0;
  const double tall = aspect == AspectMode::kStretch ? 1.2 : PixelHeight(aspect);
  const int framed_w = kWidth + 2 * margin;
  const int framed_h = kHeight + 2 * margin;
  WindowSize size;
  for (int times = 3; times >= 1; --times) {
    if (scaling == ScalingMode::kInteger && aspect != AspectMode::kStretch) {
      size = {Round(times * framed_w / tall), times * framed_h};
    } else {
      size = {times * framed_w, Round(times * framed_h * tall)};
    }
    const bool fits = room.width <= 0 || (size.width <= room.width && size.height <= room.height);
    if (fits) break;
  }
  return size;
}

}  // namespace hosts
