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
// SecondTexture: cooled lava crust between two glowing rivers; it depends on the row alone (the
// fast tunnel turns it by more than half a turn a frame), apart from faint colour.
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
  // Everything bright depends on the row alone: two rivers of lava at rows 64 and 192 and the
  // heat they throw on the crust. The crust between them is cooled plates, split by cracks with
  // a dull glow; plates and cracks vary round the turn but within 0.03 of luminance, so the fast
  // tunnel's spin shows on them while it is slow and only shimmers faintly once it is not.
  std::vector<double> layers(kSide), ember(kSide);
  for (int v = 0; v < kSide; ++v) {
    layers[size_t(v)] = Fractal(v / 8.0, 0.5, 32, 3, 51);
    ember[size_t(v)] = Fractal(v / 16.0, 2.5, 16, 2, 53);
  }
  const Colour rock = Rgb8(120, 90, 130), warm_rock = Rgb8(170, 100, 80);
  const Colour lava = Rgb8(255, 150, 40), hot = Rgb8(255, 230, 140),
               crack_glow = Rgb8(255, 120, 50);
  Image image(kSide, kSide);
  for (int v = 0; v < kSide; ++v) {
    const double river = RowDistance(v + 0.5, 64.5, 128);
    const double core = dm::Exp(-(river / 5.0) * (river / 5.0));
    const double body = dm::Exp(-(river / 12.0) * (river / 12.0));
    const double heat = dm::Exp(-(river / 30.0) * (river / 30.0));
    for (int u = 0; u < kSide; ++u) {
      // Plates about 32 texels across, twice as long round the tunnel as along it.
      const CellDistances cells = Cells((u + 0.5) / 32.0, (v + 0.5) / 16.0, 8, 77, 0.8);
      const double crack = dm::SmoothStep(0.09, 0.02, cells.edge) * (1 - body);
      const double shade = HashUnit(cells.cell_id) - 0.5;
      const double crust = 0.5 + 0.5 * layers[size_t(v)];
      Colour tint = Mix(rock, warm_rock, dm::Clamp(heat * 1.4 + 0.3 * (shade + 0.5), 0, 1));
      const double level =
          0.01 + (0.03 * crust + 0.012 * shade) * (1 - body) * (1 - 0.6 * crack) + 0.05 * heat;
      Colour c = AtLuminance(tint, level);
      c = AddLight(c, crack_glow, 0.018 * crack * (0.5 + heat));
      c = AddLight(c, lava, 0.22 * body * (0.85 + 0.15 * ember[size_t(v)]));
      c = AddLight(c, hot, 0.3 * core);
      image.At(u, v) = c;
    }
  }
  return Reduce(image, Rgb8(24, 10, 6));
}

}  // namespace art
