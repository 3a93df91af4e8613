// Supersampled rendering and the reduction to 256 colours.
#include "tools/art/paint/Render.h"

#include "tools/art/paint/Quantize.h"

namespace art {

Image RenderImage(int width, int height, int samples,
                  const std::function<Colour(double x, double y)>& colour) {
  Image image(width, height);
  // The count must be positive; 3 gives a step of 1/3 and a weight of 1/9.
  const double step = 1.0 / samples, weight = 1.0 / (samples * samples);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Colour sum;
      for (int j = 0; j < samples; ++j) {
        for (int i = 0; i < samples; ++i) {
          // The half step centres each sample in its sub-cell: for 3 samples, offsets 1/6, 1/2 and
          // 5/6.
          sum = sum + colour(x + (i + 0.5) * step, y + (j + 0.5) * step);
        }
      }
      image.At(x, y) = sum * weight;
    }
  }
  return image;
}

IndexedPicture ReduceWithBlack(const Image& image, double dither) {
  IndexedPicture out;
  out.palette.Set(0, {0, 0, 0});
  ChoosePalette(image, nullptr, out.palette, 1, 255);
  // Entry 0 takes part here, so dark pixels can also map to the black set before the palette
  // choice.
  Remap(image, nullptr, out.palette, 0, 256, dither, out.pixels);
  return out;
}

}  // namespace art
