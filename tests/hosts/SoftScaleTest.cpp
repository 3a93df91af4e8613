// The window's CPU scaler: its taps for the sizes the window uses, and whole pictures against a
// plain sampling of the blown-up picture at texel centres, as a GPU samples it, for every mode;
// pixels beside the target rectangle stay as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "hosts/window/SoftScale.h"

namespace {

using hosts::ScaleTap;
using hosts::ScaleTaps;
using hosts::ScalingMode;

TEST(SoftScale, TapsForTheWindowsSizes) {
  // 320 across into 960: three whole pixels each, no blend.
  const std::vector<ScaleTap> across = ScaleTaps(320, 960, ScalingMode::kSharp);
  for (int x = 0; x < 960; ++x) {
    ASSERT_EQ(across[x].first, x / 3) << x;
    ASSERT_EQ(across[x].weight, 0) << x;
  }
  // 200 down into 720: four whole rows each (800), then down to 720. Output row 3 samples row
  // 3.5 * 800 / 720 - 0.5 = 3.389 of the 800, between source rows 0 and 1 (99/256 of row 1);
  // row 4 samples 4.5, between two copies of source row 1.
  const std::vector<ScaleTap> down = ScaleTaps(200, 720, ScalingMode::kSharp);
  EXPECT_EQ(down[0].first, 0);
  EXPECT_EQ(down[0].weight, 0);
  EXPECT_EQ(down[3].first, 0);
  EXPECT_EQ(down[3].weight, 99);
  EXPECT_EQ(down[4].first, 1);
  EXPECT_EQ(down[4].weight, 0);
  EXPECT_EQ(down[719].first, 199);
  EXPECT_EQ(down[719].weight, 0);
  // Linear from 2 to 4: the edges clamp, the middle two blend a quarter and three quarters.
  const std::vector<ScaleTap> linear = ScaleTaps(2, 4, ScalingMode::kLinear);
  const ScaleTap expected[] = {{0, 0}, {0, 64}, {0, 192}, {1, 0}};
  for (int o = 0; o < 4; ++o) {
    EXPECT_EQ(linear[o].first, expected[o].first) << o;
    EXPECT_EQ(linear[o].weight, expected[o].weight) << o;
  }
}

// One channel of the blown-up picture (each source pixel `multiple` times) sampled bilinearly
// at the centre of output pixel o, clamped at the edges.
struct Sample {
  int first;
  double weight;
};
// Multiple 0: nearest, the pixel whose span holds the centre.
Sample Reference(int source, int out, int multiple, int o) {
  if (multiple == 0) return {static_cast<int>((2 * int64_t{o} + 1) * source / (2 * out)), 0};
  const int size = source * multiple;
  double at = (o + 0.5) * size / out - 0.5;
  at = std::fmin(std::fmax(at, 0.0), size - 1.0);
  const int i0 = static_cast<int>(std::floor(at));
  const int i1 = std::min(i0 + 1, size - 1);
  if (i1 / multiple == i0 / multiple) return {i0 / multiple, 0};
  return {i0 / multiple, at - i0};
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

TEST(SoftScale, PicturesMatchSamplingAtTexelCentres) {
  struct Case {
    int source_w, source_h, out_w, out_h;
    ScalingMode mode;
  };
  const Case cases[] = {
      {320, 200, 960, 720, ScalingMode::kSharp},   {320, 200, 1366, 1025, ScalingMode::kSharp},
      {320, 200, 500, 300, ScalingMode::kSharp},   {640, 400, 960, 720, ScalingMode::kSharp},
      {320, 200, 1000, 770, ScalingMode::kLinear}, {320, 200, 1000, 770, ScalingMode::kNearest},
      {320, 200, 960, 800, ScalingMode::kInteger}, {320, 200, 200, 100, ScalingMode::kSharp},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<uint32_t> source(static_cast<size_t>(c.source_w) * c.source_h);
    for (uint32_t& p : source) p = random() & 0xFFFFFF;
    // The target rectangle inside a larger surface, whose other pixels must stay untouched.
    const int pitch = c.out_w + 13;
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    std::vector<uint32_t> surface(static_cast<size_t>(pitch) * (c.out_h + 2), kUntouched);
    hosts::SoftScaler scaler;
    scaler.Scale(source.data(), c.source_w, c.source_h, surface.data() + pitch, pitch, c.out_w,
                 c.out_h, c.mode);

    const bool nearest = c.mode == ScalingMode::kNearest || c.mode == ScalingMode::kInteger;
    auto multiple = [&](int source_size, int out_size) {
      if (c.mode == ScalingMode::kLinear) return 1;
      if (nearest) return 0;
      return std::max(1, static_cast<int>(std::lround(out_size / double(source_size))));
    };
    const int mx = multiple(c.source_w, c.out_w), my = multiple(c.source_h, c.out_h);
    int worst = 0;
    for (int y = 0; y < c.out_h; ++y) {
      const Sample sy = Reference(c.source_h, c.out_h, my, y);
      for (int x = 0; x < c.out_w; ++x) {
        const Sample sx = Reference(c.source_w, c.out_w, mx, x);
        auto at = [&](int dx, int dy) {
          return source[static_cast<size_t>(sy.first + dy) * c.source_w + sx.first + dx];
        };
        const uint32_t got = surface[static_cast<size_t>(y + 1) * pitch + x];
        for (int shift : {0, 8, 16}) {
          const double top = Channel(at(0, 0), shift) * (1 - sx.weight) +
                             (sx.weight > 0 ? Channel(at(1, 0), shift) * sx.weight : 0);
          const double bottom = sy.weight > 0
                                    ? Channel(at(0, 1), shift) * (1 - sx.weight) +
                                          (sx.weight > 0 ? Channel(at(1, 1), shift) * sx.weight : 0)
                                    : top;
          const double want = top * (1 - sy.weight) + bottom * sy.weight;
          worst =
              std::max(worst, static_cast<int>(std::ceil(std::fabs(Channel(got, shift) - want))));
        }
        ASSERT_EQ(got >> 24, 0u);
      }
      ASSERT_EQ(surface[static_cast<size_t>(y + 1) * pitch + c.out_w], kUntouched);
    }
    // Weights in 1/256 steps and a rounding per pass: within three levels of the exact value.
    EXPECT_LE(worst, 3) << c.out_w << "x" << c.out_h;
    if (nearest) {
      EXPECT_EQ(worst, 0) << c.out_w << "x" << c.out_h;
    }
    for (int x = 0; x < pitch; ++x) {
      ASSERT_EQ(surface[x], kUntouched);
      ASSERT_EQ(surface[static_cast<size_t>(c.out_h + 1) * pitch + x], kUntouched);
    }
  }
}

}  // namespace
