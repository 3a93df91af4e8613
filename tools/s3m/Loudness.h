// Loudness of a rendering as broadcast meters read it: both channels K-weighted (a high shelf
// above 1.5 kHz and a high-pass below 40 Hz, the standard's filters at 48 kHz), mean square in
// 100 ms blocks, and from those the short-term loudness (3 s), the gated integrated loudness and
// the loudness range, in LUFS and LU. The generator's checks and the render tool use it to hold
// the soundtrack's shape: which sections are loud, which quiet, by how much.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/s3m/Render.h"

namespace s3m {

class Loudness {
 public:
  static constexpr size_t kBlockFrames = 4800;  // 100 ms at the mix rate

  explicit Loudness(const Rendering& rendering);

  // The 3 s window ending at the end of block `last` (fewer blocks near the start).
  double ShortTerm(size_t last) const;
  // Gated over the 400 ms windows that lie within frames [first, first + count): windows under
  // -70 LUFS and then those more than 10 LU under the mean of the rest are left out.
  double Integrated(size_t first, size_t count) const;
  double Integrated() const { return Integrated(0, blocks_.size() * kBlockFrames); }
  // The spread between the 10th and 95th percentiles of the short-term loudness over frames
  // [first, first + count), ignoring windows under -70 LUFS and more than 20 LU under the mean.
  double Range(size_t first, size_t count) const;
  // The largest and the median short-term loudness of the 3 s windows inside the frames.
  double MaxShortTerm(size_t first, size_t count) const;
  double MedianShortTerm(size_t first, size_t count) const;

 private:
  std::vector<double> ShortTerms(size_t first, size_t count) const;
  double Mean(size_t first_block, size_t blocks) const;

  std::vector<double> blocks_;  // K-weighted mean square of L plus R per block
};

// -0.691 + 10 log10(power): the loudness of a K-weighted mean square.
double Lufs(double power);

}  // namespace s3m
