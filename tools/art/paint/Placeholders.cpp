// First, plain versions of the six pictures: a lit gradient with the picture's name.
#include <string>

#include "tools/art/paint/Art.h"
#include "tools/art/paint/Lettering.h"

namespace art {
namespace {

// Paints a 320 by 200 picture with a diagonal gradient and its label centred in white. The ramp
// fills entries 0 to 254, and entry 255 is kept for the lettering.
IndexedPicture Plain(const char* label, Colour dark, Colour light) {
  IndexedPicture out;
  LayRamp(out.palette, 0, 255, {{0.0, Rgb8(0, 0, 0)}, {0.5, dark}, {1.0, light}});
  out.palette.Set(255, Rgb8(255, 255, 255));
  const Mask text = RenderTextOrDie(label, kBoldFont, 28, 1.2, 0, 1);
  out.pixels.resize(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Runs from about 40 at the bottom to just under 240 at the top right, inside the 255 steps
      // of the ramp.
      const double level = 40 + 200 * (1.0 - y / 200.0) * (0.6 + 0.4 * x / 320.0);
      int index = DitherLevel(level, 255, x, y);
      const int tx = x - (320 - text.width) / 2, ty = y - (200 - text.height) / 2;
      // The text is cut at half coverage, because the palette has no blends between white and the
      // ramp.
      if (text.At(tx, ty) > 127) index = 255;
      out.pixels[size_t(y) * 320 + x] = uint8_t(index);
    }
  }
  return out;
}

}  // namespace

IndexedPicture PaintFlipScenePicture() {
  return Plain("flip", Rgb8(70, 60, 20), Rgb8(255, 240, 150));
}
IndexedPicture PaintFinalePicture() {
  return Plain("finale", Rgb8(80, 20, 20), Rgb8(255, 160, 120));
}

}  // namespace art
