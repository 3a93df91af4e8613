// The two coordinate tables. The tunnel: U is the angle around the screen centre (256 steps a
// turn, measured on aspect-corrected offsets because pixels are 1.2 times as tall as wide) and V
// the depth, a constant over the radius, eased into a rounded far end so the centre does not
// dissolve into noise. The word map: see MakeWordMapTable.
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Art.h"

namespace art {

namespace {
constexpr double kAspect = 1.2;
constexpr double kDepthConstant = 4096.0;  // texels are about square at a radius of 100
constexpr double kFarRadius = 28.0;        // inside this the tunnel closes into a rounded end
}  // namespace

std::vector<uint8_t> MakeTunnelPlanes() {
  std::vector<uint8_t> planes(128000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - 159.5, dy = (y - 99.5) * kAspect;
      const double angle = dm::Atan2(dy, dx);  // -pi .. pi
      const int u = int(dm::Floor(angle / dm::kTwoPi * 256.0 + 256.0)) & 255;
      const double r = dm::Sqrt(dx * dx + dy * dy);
      double depth;
      if (r >= kFarRadius) {
        depth = kDepthConstant / r;
      } else {
        const double t = 1.0 - r / kFarRadius;
        depth = kDepthConstant / kFarRadius * (1.0 + t * (1.0 - t / 2.0));
      }
      const int v = int(dm::Floor(depth)) & 255;
      planes[size_t(y) * 320 + x] = uint8_t(u);
      planes[64000 + size_t(y) * 320 + x] = uint8_t(v);
    }
  }
  return planes;
}

std::vector<uint8_t> MakeWordMapTable() {
  std::vector<uint8_t> table(128000);
  for (size_t i = 0; i < table.size(); ++i) {
    const int x = int(i % 320), y = int(i / 320) % 200;
    const double field =
        40 * dm::Sin(x * 0.031 + y * 0.017) + 36 * dm::Sin(y * 0.043 - x * 0.011) +
        30 * dm::Sin(dm::Sqrt((x - 160.0) * (x - 160.0) * 1.44 + (y - 100.0) * (y - 100.0)) * 0.06);
    table[i] = uint8_t(int(dm::Floor(field + 512)) & 255);
  }
  return table;
}

}  // namespace art
