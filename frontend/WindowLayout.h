// Where the picture goes in the window: its rectangle for each aspect and scaling mode, and the
// border's rectangle around it. Pure arithmetic on the window's drawable size, in pixels.
#pragma once

#include "frontend/Options.h"

namespace frontend {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

struct Layout {
  Rect picture;  // where the 320x200 picture is drawn
  Rect border;   // filled with the border colour first (empty for --border off)
};

// The thin border: a margin of this many picture pixels on every side, like a monitor's.
constexpr int kThinBorderPixels = 8;

Layout LayOut(int window_w, int window_h, AspectMode aspect, ScalingMode scaling,
              BorderMode border);

// The window's first size: three times the framed picture.
WindowSize DefaultWindowSize(AspectMode aspect, BorderMode border);

}  // namespace frontend
