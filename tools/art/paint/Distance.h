// Signed distance to the edge of a shape (a coverage mask read at a threshold), in pixels, with
// rows optionally counted taller than columns (our pixels are 1.2 times as tall as wide).
// Exact Euclidean distances by the two-pass lower-envelope method.
#pragma once

#include <cstdint>
#include <vector>

namespace art {

// For a width x height mask, the distance from each pixel centre to the nearest pixel on the
// other side of `threshold`: positive outside the shape, negative inside; a row step counts
// `row_scale` column steps.
std::vector<double> SignedDistance(const std::vector<uint8_t>& mask, int width, int height,
                                   uint8_t threshold, double row_scale);

}  // namespace art
