// Our own colour reduction for the rendered pictures: median cut on a histogram of 6-bit
// colours, refined by a few rounds of k-means, then a remap with serpentine Floyd-Steinberg
// dithering. Integer and plain double arithmetic only, so the result is the same everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/art/paint/Colour.h"

namespace art {

// Chooses `count` colours for `image` (optionally only the pixels where mask[i] != 0) and
// writes them into palette entries first .. first+count-1.
void ChoosePalette(const Image& image, const std::vector<uint8_t>* mask, Palette& palette,
                   int first, int count);

// Maps each pixel (where mask[i] != 0, or all) to the nearest of entries first .. first+count-1,
// diffusing `strength` (0 .. 1) of the error onwards. Writes into `pixels` (width x height).
void Remap(const Image& image, const std::vector<uint8_t>* mask, const Palette& palette, int first,
           int count, double strength, std::vector<uint8_t>& pixels);

// Maps each pixel to the nearest of entries first .. first+count-1 after adding the 8 x 8
// ordered-dither offset at its position, scaled to `spread` (in 0..1 component units). The
// pattern repeats every 8 pixels, so a texture whose sides are multiples of 8 stays seamless.
void RemapOrdered(const Image& image, const Palette& palette, int first, int count, double spread,
                  std::vector<uint8_t>& pixels);

}  // namespace art
