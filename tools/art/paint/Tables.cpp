// The two coordinate tables. The tunnel: U is the angle around the screen centre (256 steps a
// turn, measured on aspect-corrected offsets because pixels are 1.2 times as tall as wide) and V
// the depth, a constant over the radius, eased into a rounded far end so the centre does not
// dissolve into noise. The word map: see MakeWordMapTable.
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Art.h"
#include "tools/art/paint/Distance.h"
#include "tools/art/paint/Lettering.h"

namespace art {

namespace {
constexpr double kAspect = 1.2;
// Depth is kDepthConstant / r rows: a texel row is about a pixel deep half way to the edges and
// three at the corners, so the rows the tunnels move by stream past quickly near the viewer,
// and the texture repeats less than twice from the top and bottom edges to the far end, so no
// pattern crowds into a bullseye there.
constexpr double kDepthConstant = 10240.0;
// Inside this radius the rows would crowd closer than about a pixel apart; there the depth
// levels off smoothly (same value and slope at the edge, flat at the centre) into a rounded end.
constexpr double kFarRadius = 30.0;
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
        const double in = kFarRadius - r;
        depth = kDepthConstant / kFarRadius +
                kDepthConstant / (kFarRadius * kFarRadius) * in * (1 - in / (2 * kFarRadius));
      }
      const int v = int(dm::Floor(depth)) & 255;
      planes[size_t(y) * 320 + x] = uint8_t(u);
      planes[64000 + size_t(y) * 320 + x] = uint8_t(v);
    }
  }
  return planes;
}

std::vector<uint8_t> MakeWordMapTable() {
  // The name in big letters, as a signed distance field at four times the resolution.
  constexpr int kScale = 4, kW = 320 * kScale, kH = 200 * kScale;
  const Mask text = RenderTextOrDie("quorvint", kBoldFont, 50.0 * kScale, kAspect, 0, 0);
  std::vector<uint8_t> canvas(size_t(kW) * kH, 0);
  const int left = (kW - text.width) / 2, top = (kH - text.height) / 2;
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      canvas[size_t(top + y) * kW + left + x] = text.cover[size_t(y) * text.width + x];
    }
  }
  const std::vector<double> fine = SignedDistance(canvas, kW, kH, 128, kAspect);
  std::vector<uint8_t> table(128000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double sd = 0;
      for (int j = 0; j < kScale; ++j) {
        for (int i = 0; i < kScale; ++i) sd += fine[size_t(y * kScale + j) * kW + x * kScale + i];
      }
      sd /= kScale * kScale * kScale;  // mean, in screen pixels
      // Rings close around the letters, widening and swaying as they spread out.
      const double far = dm::SmoothStep(10.0, 80.0, sd);
      const double wobble =
          far * (6.0 * dm::Sin(x * 0.04 + y * 0.025) + 5.0 * dm::Sin(y * 0.06 - x * 0.015 + 1.0));
      const double spread = sd < 14 ? sd : 14 + (sd - 14) * 0.62;
      // The letters are filled from one texel row, half a texture away from the ring right
      // round them (b 236 to 255): a texture whose rows differ from the rows 128 further keeps
      // them apart, and the fill never straddles a sharp edge of the texture.
      const double b = sd < 0 ? 122.0 : -2.3 * (spread + wobble);
      const uint8_t byte = uint8_t(int(dm::Floor(b + 4096.0)) & 255);
      table[size_t(y) * 320 + x] = byte;
      table[size_t(399 - y) * 320 + x] = byte;  // the unseen half mirrors the seen one
    }
  }
  return table;
}

}  // namespace art
