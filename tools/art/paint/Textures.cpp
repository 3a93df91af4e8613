// The two 256 x 256 textures. Both are periodic by construction (every pattern repeats a whole
// number of times across 256 texels, noise on a wrapping lattice, ordered dithering with a
// period of 8), so they tile in both directions and survive the tunnel's carry from column into
// row.
//
// The scenes move them fast: the tunnel three texels a frame along both diagonals, the word map
// four columns and two rows, the fast tunnel up to 166 columns a frame. So they are designed in
// linear light: every change of relative luminance bigger than 0.1 is a smooth, large shape that
// a moving point passes at most twice a second, and all fine detail lies within a luminance range
// of about 0.06, dark enough for the eye to read it. Colour carries the rest of the interest.
//
// FirstTexture: dark steel and brass panels with two rings of cyan light per turn of the texture;
// entry 255 is a dark steel tone that frames the tunnel and the word map as the border colour.
// SecondTexture: a dark conduit with seams along it and ribs round it, swept by one ring of light
// with a hard leading edge; its luminance depends on the row alone apart from the dim seams (the
// fast tunnel turns it by more than half a turn a frame).
#include <algorithm>
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Art.h"
#include "tools/art/paint/Noise.h"
#include "tools/art/paint/Quantize.h"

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

// The diffuse term of a height field at (u, v), by central differences that wrap.
template <typename Height>
double Diffuse(const Height& height, int u, int v, double relief) {
  const double du = height((u + 1) & 255, v) - height((u + 255) & 255, v);
  const double dv = height(u, (v + 1) & 255) - height(u, (v + 255) & 255);
  const Light n = Normalised(-du * relief, -dv * relief, 2.0);
  const Light l = Normalised(-1.0, -1.0, 1.3);
  const double nl = n.x * l.x + n.y * l.y + n.z * l.z;
  return nl > 0 ? nl : 0;
}

// Linear light added to an sRGB colour: `tint`'s hue at `luminance`.
Colour AddLight(Colour base, Colour tint, double luminance) {
  const Colour add = AtLuminance(tint, luminance);
  return {Encoded(Linearised(base.r) + Linearised(add.r)),
          Encoded(Linearised(base.g) + Linearised(add.g)),
          Encoded(Linearised(base.b) + Linearised(add.b))};
}

// Distance in rows from v to the nearest of the rows centre, centre + period, ...
double RowDistance(double v, double centre, double period) {
  const double d = dm::Fract((v - centre) / period + 0.5) - 0.5;
  return (d < 0 ? -d : d) * period;
}

// The texture from its true-colour design: 255 chosen colours and `border` in entry 255, red
// kept from saturating, and an ordered dither that repeats every 8 texels.
IndexedPicture Reduce(const Image& image, Colour border) {
  IndexedPicture out;
  ChoosePalette(image, nullptr, out.palette, 0, 255);
  LimitRedShare(out.palette, 0, 255, 0.78);
  out.palette.Set(255, border);
  RemapOrdered(image, out.palette, 0, 255, 1.2 / 63.0, out.pixels);
  return out;
}

}  // namespace

IndexedPicture PaintFirstTexture() {
  // Panels of 32 columns by 64 rows: a raised plate with a narrow bevel in a groove, a rivet
  // near each corner and a raised rib across the middle. Height 0 in the groove, 1 on the plate.
  auto plate = [](int u, int v) {
    const int pu = u & 31, pv = v & 63;
    const double e = std::min(std::min(pu, 31 - pu), std::min(pv, 63 - pv)) + 0.5;
    double h = dm::SmoothStep(0.5, 3.0, e);
    const double across = std::abs(pv - 31.5);
    if (across < 5 && e > 4) h += 0.35 * dm::SmoothStep(5.0, 3.0, across);
    for (int c = 0; c < 4; ++c) {
      const double rx = c & 1 ? 26.5 : 4.5, ry = c & 2 ? 58.5 : 4.5;
      const double d2 = (pu - rx) * (pu - rx) + (pv - ry) * (pv - ry);
      if (d2 < 5.0) h += 0.45 * dm::Sqrt(5.0 - d2);
    }
    return h;
  };
  std::vector<double> grain(size_t(kSide) * kSide);
  for (int v = 0; v < kSide; ++v) {
    for (int u = 0; u < kSide; ++u) {
      grain[size_t(v) * kSide + u] = Fractal(u / 16.0, v / 32.0, 16, 3, 11);
    }
  }
  const Colour steel = Rgb8(110, 150, 210), brass = Rgb8(235, 165, 70), copper = Rgb8(230, 110, 80);
  const Colour cyan = Rgb8(110, 235, 255), violet = Rgb8(120, 70, 255);
  Image image(kSide, kSide);
  for (int v = 0; v < kSide; ++v) {
    for (int u = 0; u < kSide; ++u) {
      const size_t i = size_t(v) * kSide + u;
      // The wall: the plates lit from one side, the grooves dark, the detail within 0.08 of
      // luminance; on top, the light of the cyan ring, which falls off slowly along the tunnel.
      const double to_cyan = RowDistance(v + 0.5, 0.5, 256),
                   to_violet = RowDistance(v + 0.5, 128.5, 256);
      const double h = plate(u, v);
      const double lit = Diffuse(plate, u, v, 4.0);
      const double detail =
          0.022 * h + 0.055 * lit * (0.3 + 0.7 * dm::Clamp(h, 0, 1)) + 0.006 * grain[i];
      const double level =
          0.003 + dm::Clamp(detail, 0, 0.08) + 0.15 * dm::Exp(-(to_cyan / 50.0) * (to_cyan / 50.0));
      // Steel near the rings, brass half way between them, copper ribs every other panel round.
      const double band = 0.5 + 0.5 * dm::Cos(dm::kTwoPi * (v + 0.5) / 128.0);  // 1 at a ring
      const double rib = 0.5 + 0.5 * dm::Cos(dm::kTwoPi * (u + 0.5 - 16) / 64.0);
      Colour tint = Mix(brass, steel, dm::SmoothStep(0.25, 0.65, band));
      tint = Mix(tint, copper, 0.6 * dm::SmoothStep(0.6, 1.0, rib) * (1 - band));
      Colour c = AtLuminance(tint, level);
      // A bright ring of cyan light in the groove at row 0, a violet one at row 128: violet
      // glows as strongly but adds less than 0.07 of luminance, so only the cyan one flashes as
      // a point of the wall passes it.
      const double cyan_core = dm::Exp(-(to_cyan / 4.0) * (to_cyan / 4.0));
      const double cyan_halo = dm::Exp(-(to_cyan / 20.0) * (to_cyan / 20.0));
      const double violet_core = dm::Exp(-(to_violet / 4.0) * (to_violet / 4.0));
      const double violet_halo = dm::Exp(-(to_violet / 14.0) * (to_violet / 14.0));
      c = AddLight(c, cyan, 0.45 * cyan_core + 0.05 * cyan_halo);
      c = Mix(c, AtLuminance(violet, 0.07), dm::Clamp(violet_core * 1.2, 0, 1));
      c = AddLight(c, violet, 0.012 * violet_halo);
      image.At(u, v) = c;
    }
  }
  return Reduce(image, Rgb8(14, 18, 30));
}

IndexedPicture PaintSecondTexture() {
  // Along the tunnel, one ring of light per turn of the texture: its hard bright edge at row 0,
  // its glow fading over the rows after it (towards the far end) into a dark wall. The fast
  // tunnel moves the rows outward, so the edge leads and the trail follows; a point of the wall
  // brightens at once and fades, once in 85 frames. The word map reads its letters 128 rows
  // from their surroundings, and any row and the row 128 further differ by a factor of at
  // least 1.5 in luminance, so the letters stand out of the rings round them in every frame.
  // The structure the spin carries lies in the dark: four seams along the tunnel, a quarter
  // turn apart and each of its own colour, thin lines half way between them, and ribs round the
  // tunnel every 16 rows that stream past; all of it within 0.09 of luminance, so that it
  // reads clearly against the dark wall but never flashes.
  std::vector<double> ramp(kSide), rib(kSide);
  for (int v = 0; v < kSide; ++v) {
    const double t = (v + 0.5) / kSide;  // 0 just behind the edge, 1 just ahead of it
    ramp[size_t(v)] = 0.003 + 0.3 * dm::Exp(-4.0 * t) + 0.06 * dm::Exp(-(v + 0.5) / 3.0);
    // A groove with a lit lip, 16 rows apart.
    const double p = dm::Fract((v + 0.5) / 16.0) * 16.0;  // 0 .. 16
    rib[size_t(v)] = (p < 2.0 ? -0.6 : 0.0) + dm::Exp(-((p - 3.0) / 1.2) * ((p - 3.0) / 1.2));
  }
  const Colour edge = Rgb8(255, 240, 200), gold = Rgb8(255, 170, 70), magenta = Rgb8(200, 70, 200),
               indigo = Rgb8(50, 40, 150);
  const Colour kSeam[4] = {Rgb8(110, 230, 255), Rgb8(150, 255, 170), Rgb8(120, 170, 255),
                           Rgb8(230, 200, 255)};
  Image image(kSide, kSide);
  for (int v = 0; v < kSide; ++v) {
    const double t = (v + 0.5) / kSide;
    const Colour tint =
        RampColour({{0.0, edge}, {0.05, gold}, {0.22, magenta}, {0.5, indigo}, {1.0, indigo}}, t);
    const double level = ramp[size_t(v)];
    for (int u = 0; u < kSide; ++u) {
      // Distance in columns to the nearest seam and to the nearest line between seams.
      const double q = dm::Fract((u + 0.5) / 64.0) * 64.0;
      const double to_seam = std::min(q, 64.0 - q), to_line = std::abs(q - 32.0);
      const int seam = int(dm::Floor((u + 32.5) / 64.0)) & 3;
      // The rib's lip catches less light on the seams, so the two never add up.
      const double seam_glow = dm::Exp(-(to_seam / 1.6) * (to_seam / 1.6));
      const double line_glow = dm::Exp(-(to_line / 0.8) * (to_line / 0.8));
      Colour c = AtLuminance(tint, level * (1 + 0.35 * rib[size_t(v)]));
      c = AddLight(c, indigo, 0.007 * std::max(rib[size_t(v)], 0.0) * (1 - seam_glow));
      c = AddLight(c, kSeam[seam], 0.06 * seam_glow);
      c = AddLight(c, kSeam[(seam + 1) & 3], 0.018 * line_glow * (1 - seam_glow));
      image.At(u, v) = c;
    }
  }
  return Reduce(image, Rgb8(6, 4, 20));
}

}  // namespace art
