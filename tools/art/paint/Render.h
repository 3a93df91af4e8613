// Helpers shared by the rendered pictures: supersampled rendering of a colour function into an
// image, and the reduction of such an image to an indexed picture with our own palette choice
// and dithering, entry 0 kept black (the border and the screen around the scenes' pictures).
#pragma once

#include <functional>

#include "tools/art/paint/Art.h"
#include "tools/art/paint/Colour.h"

namespace art {

// Renders colour(x, y) (continuous pixel coordinates, pixel centres at +0.5) with n x n samples
// per pixel.
Image RenderImage(int width, int height, int samples,
                  const std::function<Colour(double x, double y)>& colour);

// 255 chosen colours in entries 1..255 and black in entry 0; Floyd-Steinberg at `dither`.
IndexedPicture ReduceWithBlack(const Image& image, double dither);

}  // namespace art
