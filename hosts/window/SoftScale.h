// The window's scaling done on the CPU, for displays whose only renderer is a software rasteriser:
// an XRGB picture into a rectangle of a 32-bit surface in one pass, with the same scaling modes as
// the GPU path (sharp: nearest-neighbour to the whole multiple nearest the rectangle's size, then
// bilinear to the rectangle; nearest; linear). Texel centres are sampled as a GPU samples them.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/cli/Options.h"

namespace hosts {

// Where one output column (or row) reads: source pixel `first`, blended with first + 1 by
// weight/256 (weight 0: first alone).
struct ScaleTap {
  uint16_t first = 0;
  uint16_t weight = 0;
};

// The taps of one axis: `out_size` output pixels from `source_size` source pixels. Integer
// scaling reads as nearest (its sizes are whole multiples).
std::vector<ScaleTap> ScaleTaps(int source_size, int out_size, ScalingMode mode);

class SoftScaler {
 public:
  // Scales `source` (source_w x source_h XRGB, packed) to out_w x out_h pixels at `out`, whose
  // rows lie `out_pitch_pixels` apart.
  void Scale(const uint32_t* source, int source_w, int source_h, uint32_t* out,
             int out_pitch_pixels, int out_w, int out_h, ScalingMode mode);

 private:
  // One source row scaled across, kept while consecutive output rows read it.
  const uint32_t* ScaledRow(const uint32_t* source, int source_w, int row, int slot);

  std::vector<ScaleTap> across_;
  std::vector<ScaleTap> down_;
  int source_w_ = 0, source_h_ = 0, out_w_ = 0, out_h_ = 0;
  ScalingMode mode_ = ScalingMode::kSharp;
  std::vector<uint32_t> rows_[2];  // two scaled source rows
  int row_of_[2] = {-1, -1};
};

}  // namespace hosts
