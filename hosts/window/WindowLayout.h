// Where the picture goes in the window: its rectangle for each aspect and scaling mode, and the
// border's rectangle around it. Pure arithmetic on the window's drawable size, in pixels.
#pragma once

#include "hosts/cli/Options.h"
#include "hosts/common/Presenting.h"

namespace hosts {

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
  // How the picture is scaled into its rectangle: the mode asked for, except that integer scaling
  // is drawn as nearest when both factors are whole and as sharp when the width's is not.
  ScalingMode scaling = ScalingMode::kSharp;
};

Layout LayOut(int window_w, int window_h, AspectMode aspect, ScalingMode scaling,
              BorderMode border);

// The window's first size: three times the framed picture (for integer scaling, three times its
// height and the width the aspect gives that, so that the picture fills the window), or two or
// one times when that does not fit in `room` (the display's usable area; 0x0: unknown).
// The smallest window the user may drag it to: the picture whole at one pixel per pixel (4:3).
constexpr int kMinimumWindowWidth = 320;
constexpr int kMinimumWindowHeight = 240;

WindowSize DefaultWindowSize(AspectMode aspect, BorderMode border, ScalingMode scaling,
                             WindowSize room = {});

}  // namespace hosts
