// The two 256 x 256 textures. Both are periodic by construction (every pattern repeats a whole
// number of times across 256 texels, noise on a wrapping lattice, ordered dithering with a
// period of 8), so they tile in both directions and survive the tunnel's carry from column into
// row. Each is a height field lit from the upper left, shaded into hand-laid palette ramps.
//
// FirstTexture: riveted steel and brass panels with glowing seams; entry 255 is a dark steel
// tone that frames the tunnel and the word map as the border colour.
// SecondTexture: cooled lava plates split by glowing cracks.
#include <algorithm>
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Art.h"
#include "tools/art/paint/Noise.h"

namespace art {
namespace {

constexpr int kSide = 256;

struct Light {
  double x, y, z;
};

Light Normalised(double x, double y, double z) {
  const double n = dm::Sqrt(x * x + y * y + z * z);
  return {x / n, y / n, z / n};
}

// Diffuse and specular terms of a height field at (u, v), by central differences that wrap.
template <typename Height>
void Shade(const Height& height, int u, int v, double relief, double shininess, double& diffuse,
           double& specular) {
  const double du = height((u + 1) & 255, v) - height((u + 255) & 255, v);
  const double dv = height(u, (v + 1) & 255) - height(u, (v + 255) & 255);
  const Light n = Normalised(-du * relief, -dv * relief, 2.0);
  const Light l = Normalised(-1.0, -1.0, 1.3);
  const Light h = Normalised(l.x, l.y, l.z + 1.0);
  const double nl = n.x * l.x + n.y * l.y + n.z * l.z;
  const double nh = n.x * h.x + n.y * h.y + n.z * h.z;
  diffuse = nl > 0 ? nl : 0;
  specular = nh > 0 ? dm::Pow(nh, shininess) : 0;
}

// Fills a 256 x 256 table by calling f(u, v).
template <typename F>
std::vector<double> Tabulate(const F& f) {
  std::vector<double> t(size_t(kSide) * kSide);
  for (int v = 0; v < kSide; ++v) {
    for (int u = 0; u < kSide; ++u) t[size_t(v) * kSide + u] = f(u, v);
  }
  return t;
}

}  // namespace

IndexedPicture PaintFirstTexture() {
  IndexedPicture out;
  Palette& pal = out.palette;
  constexpr int kSteel = 0, kSteelCount = 112, kBrass = 112, kBrassCount = 80, kGlow = 192,
                kGlowCount = 63;
  LayRamp(pal, kSteel, kSteelCount,
          {{0.0, Rgb8(4, 5, 10)},
           {0.25, Rgb8(30, 38, 58)},
           {0.55, Rgb8(86, 102, 128)},
           {0.8, Rgb8(160, 176, 196)},
           {1.0, Rgb8(246, 250, 255)}});
  LayRamp(pal, kBrass, kBrassCount,
          {{0.0, Rgb8(10, 6, 2)},
           {0.3, Rgb8(70, 40, 14)},
           {0.6, Rgb8(160, 110, 42)},
           {0.85, Rgb8(226, 190, 110)},
           {1.0, Rgb8(255, 246, 214)}});
  LayRamp(pal, kGlow, kGlowCount,
          {{0.0, Rgb8(2, 10, 16)},
           {0.4, Rgb8(0, 90, 120)},
           {0.75, Rgb8(40, 210, 240)},
           {1.0, Rgb8(230, 255, 255)}});
  pal.Set(255, Rgb8(14, 18, 30));

  // Panels of 32 x 32 texels: a raised plate with a broad bevel in a wide groove, a rivet at
  // the middle of each edge; every third panel a vent of horizontal slots.
  auto panel_kind = [](int u, int v) { return Hash(uint32_t(u >> 5), uint32_t(v >> 5), 3) % 6; };
  auto plate = [&](int u, int v) {
    const int pu = u & 31, pv = v & 31;
    const double e = std::min(std::min(pu, 31 - pu), std::min(pv, 31 - pv)) + 0.5;
    double h = dm::SmoothStep(1.5, 6.0, e);
    const double cu = pu - 15.5, cv = pv - 15.5;
    h += 0.08 * (1 - (cu * cu + cv * cv) / 480.0);                  // slightly pillowed
    if (panel_kind(u, v) == 0 && e > 7 && (pv % 6) >= 3) h -= 0.5;  // vent slots
    for (int c = 0; c < 4; ++c) {
      const double rx = c == 0 ? 15.5 : (c == 1 ? 15.5 : (c == 2 ? 3.5 : 27.5));
      const double ry = c == 0 ? 3.5 : (c == 1 ? 27.5 : 15.5);
      const double d2 = (pu - rx) * (pu - rx) + (pv - ry) * (pv - ry);
      if (d2 < 4.0) h += 0.35 * dm::Sqrt(4.0 - d2);
    }
    return h;
  };
  const std::vector<double> grain = Tabulate([](int u, int v) {
    return 0.05 * Fractal(u / 16.0, v / 16.0, 16, 3, 11) + 0.02 * Noise(u / 2.0, v / 32.0, 128, 5);
  });
  auto height = [&](int u, int v) { return plate(u, v) + grain[size_t(v) * kSide + u]; };

  out.pixels.resize(size_t(kSide) * kSide);
  for (int v = 0; v < kSide; ++v) {
    for (int u = 0; u < kSide; ++u) {
      double diffuse = 0, specular = 0;
      Shade(height, u, v, 2.0, 24.0, diffuse, specular);
      const uint32_t kind = panel_kind(u, v);
      const int pu = u & 31;
      const double dirt = 0.8 + 0.2 * Fractal(u / 32.0, v / 32.0, 8, 4, 21);
      const double level = 0.1 + 0.72 * diffuse * dirt + 0.45 * specular;
      // A glowing strip lies in the groove at every 64th row: rings of light in the tunnel.
      const double to_strip = std::abs(((v + 32) & 63) - 31.5);  // 0.5 at the groove
      int index;
      if (to_strip < 2.0 && pu > 0 && pu < 31) {
        const double pulse = 0.85 + 0.15 * dm::Sin(dm::kTwoPi * u / 32.0);
        const double g = (1.0 - (to_strip - 0.5) * 0.35) * pulse;
        index = kGlow + DitherLevel(g * (kGlowCount - 1), kGlowCount, u, v);
      } else if (kind == 1 || kind == 4) {
        index = kBrass + DitherLevel(level * (kBrassCount - 1), kBrassCount, u, v);
      } else {
        index = kSteel + DitherLevel(level * (kSteelCount - 1), kSteelCount, u, v);
      }
      out.pixels[size_t(v) * kSide + u] = uint8_t(index);
    }
  }
  return out;
}

IndexedPicture PaintSecondTexture() {
  IndexedPicture out;
  Palette& pal = out.palette;
  constexpr int kRock = 0, kRockCount = 160, kGlow = 160, kGlowCount = 95;
  LayRamp(pal, kRock, kRockCount,
          {{0.0, Rgb8(2, 1, 4)},
           {0.3, Rgb8(36, 26, 40)},
           {0.6, Rgb8(92, 76, 86)},
           {0.85, Rgb8(164, 146, 140)},
           {1.0, Rgb8(236, 224, 210)}});
  LayRamp(pal, kGlow, kGlowCount,
          {{0.0, Rgb8(20, 2, 2)},
           {0.3, Rgb8(150, 20, 4)},
           {0.6, Rgb8(240, 110, 10)},
           {0.85, Rgb8(255, 210, 60)},
           {1.0, Rgb8(255, 255, 220)}});
  pal.Set(255, Rgb8(24, 6, 4));

  const std::vector<double> edge =
      Tabulate([](int u, int v) { return Cells(u / 32.0, v / 32.0, 8, 77, 0.8).edge; });
  const std::vector<double> tone = Tabulate(
      [](int u, int v) { return HashUnit(Cells(u / 32.0, v / 32.0, 8, 77, 0.8).cell_id) - 0.5; });
  const std::vector<double> bumps =
      Tabulate([](int u, int v) { return 0.1 * Fractal(u / 16.0, v / 16.0, 16, 4, 31); });
  // Each plate is a low dome, worn by fine bumps; the cracks between them glow, hottest in the
  // middle, and the heat bleeds a little onto the plates' rims.
  auto height = [&](int u, int v) {
    const size_t i = size_t(v) * kSide + u;
    const double t = 1 - dm::Clamp(edge[i] / 0.28, 0, 1);
    return 1 - t * t * t + bumps[i];
  };
  out.pixels.resize(size_t(kSide) * kSide);
  for (int v = 0; v < kSide; ++v) {
    for (int u = 0; u < kSide; ++u) {
      const size_t i = size_t(v) * kSide + u;
      double diffuse = 0, specular = 0;
      Shade(height, u, v, 4.0, 10.0, diffuse, specular);
      const double e = edge[i];
      const double heat = 0.75 + 0.25 * Fractal(u / 64.0, v / 64.0, 4, 3, 41);
      constexpr double kCrack = 0.055;  // about 3.5 texels across
      int index;
      if (e < kCrack) {
        const double g = (1.0 - 0.55 * e / kCrack) * heat;
        index = kGlow + DitherLevel(g * (kGlowCount - 1), kGlowCount, u, v);
      } else {
        const double rim = dm::Exp(-(e - kCrack) / 0.025);  // heat on the plate's rim
        if (rim > 0.45) {
          index = kGlow + DitherLevel(rim * 0.45 * heat * (kGlowCount - 1), kGlowCount, u, v);
        } else {
          const double level = 0.06 + (0.6 + 0.16 * tone[i]) * diffuse + 0.22 * specular;
          index = kRock + DitherLevel(level * (kRockCount - 1), kRockCount, u, v);
        }
      }
      out.pixels[i] = uint8_t(index);
    }
  }
  return out;
}

}  // namespace art
