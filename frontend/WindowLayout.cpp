// The layout arithmetic. A picture pixel is 1 wide and 1.2 tall at 4:3 (320x200 shown as 4:3),
// 1 by 1 when square; stretch fills the window. The thin border adds its margin to the picture's
// size before the fit, so picture and margin scale together.
#include "frontend/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace frontend {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

double PixelHeight(AspectMode aspect) { return aspect == AspectMode::k4x3 ? 1.2 : 1.0; }

int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

Layout LayOut(int window_w, int window_h, AspectMode aspect, ScalingMode scaling,
              BorderMode border) {
  const int margin = border == BorderMode::kThin ? kThinBorderPixels : 0;
  const double framed_w = kWidth + 2.0 * margin;
  const double framed_h = kHeight + 2.0 * margin;
  double scale_x = 1;  // window pixels per picture pixel
  double scale_y = 1;
  if (scaling == ScalingMode::kInteger) {
    int n_x = std::max(1, static_cast<int>(window_w / framed_w));
    int n_y = std::max(1, static_cast<int>(window_h / framed_h));
    if (aspect != AspectMode::kStretch) {
      // The largest whole width factor whose (rounded) height factor still fits.
      const double tall = PixelHeight(aspect);
      int n = n_x;
      while (n > 1 && Round(n * tall) * framed_h > window_h) --n;
      n_x = n;
      n_y = std::max(1, Round(n * tall));
    }
    scale_x = n_x;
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

WindowSize DefaultWindowSize(AspectMode aspect, BorderMode border) {
  const int margin = border == BorderMode::kThin ? kThinBorderPixels : 0;
  const double tall = aspect == AspectMode::kStretch ? 1.2 : PixelHeight(aspect);
  return {3 * (kWidth + 2 * margin), Round(3 * (kHeight + 2 * margin) * tall)};
}

}  // namespace frontend
