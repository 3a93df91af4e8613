// The title card and its afterimage. OpeningPicture is a dawn over the sea with "quorvint" in
// copper chrome; OpeningWarpPicture is the same scene at night in ice chrome. Both use one
// palette layout, so the title card's pixels, left on screen above and below the warp band
// when the night palette arrives, turn into the night scene: the sky darkens, stars that were
// faint at dawn come out, the half-risen sun becomes the moon (its mottling, hidden in the warm
// palette, shows as maria), the glitter path on the sea turns silver.
//
// The band shows OpeningWarpPicture rows 57 to 131 in screen rows 55 to 128, on average two rows
// lower and 16 columns to the left of where they appear, so the night scene is drawn shifted by
// that much: inside the band and around it the scene lines up. The band holds only sky and the
// name: the moon rises below it, the sky is plain (a gradient by row) for ten rows either side
// of its edges, the clouds in it repeat every 320 columns so a row that the warp runs past its
// end carries on into the next, and the name keeps to the columns the warp never carries across
// an edge (a sample lies 68 columns left to 36 right of its pixel, two rows down).
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Art.h"
#include "tools/art/paint/Lettering.h"
#include "tools/art/paint/Noise.h"

namespace art {
namespace {

// The shared layout: first entry and number of entries of each ramp.
struct RampSpan {
  int first, count;
};
constexpr RampSpan kSky{0, 64}, kSea{64, 64}, kChrome{128, 64}, kSun{192, 32}, kStars{224, 16},
    kLand{240, 16};

constexpr double kHorizon = 150.0;     // first row of the sea
constexpr double kSunX = 160.0;        // the sun (and the moon) sits on the horizon
constexpr double kSunRows = 15.0;      // vertical radius: its top, row 135, lies below the band
constexpr double kTitleWidth = 212.0;  // scene columns 54 to 265: night columns 38 to 249
constexpr double kAspect = 1.2;
constexpr int kNightShiftX = -16, kNightShiftY = 2;  // where the band shows the night scene

struct Shade {
  RampSpan ramp;
  double level;  // 0 .. 1 along the ramp
};

// The title's coverage and signed distance on the screen grid (pixels, aspect-corrected).
struct Title {
  std::vector<double> cover, distance;
  int ink_top = 0, baseline = 0, x_top = 0;  // rows: top of the ink, baseline, top of x-height
  double Cover(int x, int y) const { return Inside(x, y) ? cover[size_t(y) * 320 + x] : 0.0; }
  double Distance(int x, int y) const {
    return Inside(x, y) ? distance[size_t(y) * 320 + x] : 99.0;
  }
  static bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < 320 && y < 200; }
};

Title MakeTitle() {
  constexpr int kScale = 4;
  // Sized so the name spans kTitleWidth columns.
  const Mask probe = RenderTextOrDie("quorvint", kBoldFont, 50.0 * kScale, kAspect, 0, 0);
  const double em = 50.0 * kTitleWidth / (probe.width / double(kScale));
  const Mask text = RenderTextOrDie("quorvint", kBoldFont, em * kScale, kAspect, 0, 0);
  const Mask x_probe = RenderTextOrDie("x", kBoldFont, em * kScale, kAspect, 0, 0);
  const int left = (320 * kScale - text.width) / 2;
  const int top = 92 * kScale - text.height / 2 - 2 * kScale;
  Title t;
  LetteringOnScreen(text, kScale, left, top, kAspect, t.cover, t.distance);
  t.ink_top = top / kScale;
  t.baseline = (top + text.baseline) / kScale;
  t.x_top = t.baseline - x_probe.baseline / kScale;
  return t;
}

// Sky brightness: darker overhead, brightening to the horizon; the glow round the sun only
// below row 130, so that the sky at the band's lower edge depends on the row alone.
double SkyLevel(double x, double y) {
  const double a = dm::Clamp((kHorizon - y) / kHorizon, 0, 1);
  const double dx = x - kSunX, dy = (y - kHorizon) * kAspect;
  const double d = dm::Sqrt(dx * dx + dy * dy);
  const double low = dm::SmoothStep(130, 146, y);
  return 0.08 + 0.62 * dm::Pow(1 - a, 2.4) +
         low * (0.3 * dm::Exp(-(d / 55) * (d / 55)) + 0.1 * dm::Exp(-d / 140));
}

// How much cloud and how many stars a row may hold: none within about ten rows of the band's
// edges (rows 55 and 128), where the warped sky meets the still one.
double CloudRows(double y) {
  const double high = dm::SmoothStep(2, 12, y) * (1 - dm::SmoothStep(30, 42, y));
  const double middle = dm::SmoothStep(66, 78, y) * (1 - dm::SmoothStep(104, 116, y));
  return high + middle;
}

// Streaks of cloud, lit from below: density and brightness. They repeat every 320 columns.
void Cloud(double x, double y, double& density, double& light) {
  const double n = Fractal(x / 40.0, y / 14.0, 8, 5, 901);
  density = dm::SmoothStep(0.05, 0.45, n) * CloudRows(y);
  const double below = Fractal(x / 40.0, (y + 2.5) / 14.0, 8, 5, 901);  // thinner underneath
  light = dm::Clamp(0.3 + 3.2 * (n - below) + 0.45 * dm::SmoothStep(20, 110, y), 0, 1);
}

double Island(double x) {
  // Two low ridges on the horizon: a long one on the left, a smaller one on the right.
  const double left = 15.0 * dm::Exp(-((x - 40) / 60) * ((x - 40) / 60)) *
                      (x < 118 ? 1 - dm::SmoothStep(90, 118, x) : 0);
  const double right = 9.0 * dm::Exp(-((x - 300) / 45) * ((x - 300) / 45)) *
                       (x > 222 ? dm::SmoothStep(222, 250, x) : 0);
  const double detail = 1.6 * Fractal(x / 9.0, 0.5, 64, 3, 55);
  const double h = left + right;
  return h > 0.5 ? h + detail * dm::SmoothStep(0.5, 4, h) : 0;
}

Shade Scene(int xi, int yi, const Title& title) {
  const double x = xi + 0.5, y = yi + 0.5;
  // The title: chrome faces, bevels lit from the upper left, a dark rim.
  const double cover = title.Cover(xi, yi), sd = title.Distance(xi, yi);
  if (sd < 1.7) {
    const double t = (y - title.ink_top) / double(title.baseline - title.ink_top);
    const double horizon =
        double(title.x_top - title.ink_top + (title.baseline - title.x_top) * 0.55) /
        (title.baseline - title.ink_top);
    double env = t < horizon ? 0.97 - 0.5 * (t / horizon)
                             : 0.1 + 0.55 * dm::Clamp((t - horizon) / (1.25 - horizon), 0, 1);
    const double gx = title.Distance(xi + 1, yi) - title.Distance(xi - 1, yi);
    const double gy = title.Distance(xi, yi + 1) - title.Distance(xi, yi - 1);
    const double depth = -sd;
    const double bevel = 1 - dm::SmoothStep(0.0, 3.2, depth);
    const double lit = (-gx - gy) * 0.5;  // outward normal towards the upper left
    env = env * (1 - 0.5 * bevel) + bevel * (0.45 + 0.55 * lit);
    const double face = dm::Clamp(env, 0.03, 1);
    const double rim = 0.02;
    return {kChrome, cover > 0.5 ? face : dm::Mix(rim, face, cover * 2 * 0.6)};
  }
  // Shadow of the title on what lies behind it.
  const double shadow = 1 - 0.6 * (1 - dm::SmoothStep(-1.0, 3.0, title.Distance(xi - 3, yi - 3)));
  if (y < kHorizon) {
    const double ridge = Island(x);
    if (y >= kHorizon - ridge) {
      const double from_top = y - (kHorizon - ridge);
      return {kLand, 0.25 + 0.55 * (1 - dm::SmoothStep(0, 1.5, from_top)) +
                         0.1 * Noise(x / 3, y / 3, 256, 61)};
    }
    const double sx = (x - kSunX) / (kSunRows * kAspect), sy = (y - kHorizon) / kSunRows;
    const double r2 = sx * sx + sy * sy;
    if (r2 < 1) {
      const double maria = dm::SmoothStep(-0.05, 0.35, Fractal(sx * 2.2, sy * 2.2, 256, 4, 17));
      return {kSun, dm::Clamp(0.5 + 0.42 * dm::Sqrt(1 - r2) - 0.3 * maria, 0, 1) * shadow};
    }
    double density = 0, light = 0;
    Cloud(x, y, density, light);
    double level = SkyLevel(x, y);
    level = dm::Mix(level, 0.1 + 0.75 * light * (0.6 + 0.6 * level), density * 0.9);
    // Stars: sparse points in the upper sky, where no cloud covers them.
    if (y < 118 && density < 0.05 && CloudRows(y) > 0.5) {
      const int cx = int(x) / 3, cy = int(y) / 3;
      const uint32_t h = Hash(uint32_t(cx), uint32_t(cy), 2024);
      if ((h & 31) == 0 && int(x) % 3 == int(h >> 8) % 3 && int(y) % 3 == int(h >> 12) % 3) {
        const double b = 0.3 + 0.7 * HashUnit(uint32_t(cx), uint32_t(cy), 7);
        return {kStars, b * (1 - dm::SmoothStep(60, 118, y))};
      }
    }
    return {kSky, level * shadow};
  }
  // The sea: ripples that crowd towards the horizon, the sky's light reflected, the glitter
  // path under the sun, the islands' dark reflections.
  const double p = (y - kHorizon) / (200 - kHorizon);
  const double z = 1 / (p + 0.05);  // distance across the water
  const double wx = (x - kSunX) * z * 0.012, wz = z * 0.9;
  const double ripple = Fractal(wx * 0.6, wz * 3.0, 256, 3, 313);
  const double fine = Noise(wx * 2.4, wz * 9.0, 256, 317);
  double level = 0.1 + 0.42 * dm::Pow(1 - p, 2.5) + 0.09 * ripple * (0.4 + p);
  const double width = 16 + 110 * p;
  const double path = dm::Exp(-((x - kSunX) / width) * ((x - kSunX) / width));
  level += 0.3 * path * (1 - 0.5 * p);
  const double glint = dm::SmoothStep(0.2, 0.6, 0.7 * ripple + 0.5 * fine);
  level += 0.55 * glint * path;
  const double mirrored = Island(x + 3 * ripple);
  if (y - kHorizon < mirrored * 0.8) level *= 0.45;
  return {kSea, dm::Clamp(level, 0, 1) * shadow};
}

void LayDawn(Palette& p) {
  LayRamp(p, kSky.first, kSky.count,
          {{0.0, Rgb8(20, 10, 44)},
           {0.28, Rgb8(64, 28, 92)},
           {0.5, Rgb8(150, 52, 100)},
           {0.7, Rgb8(232, 108, 70)},
           {0.86, Rgb8(255, 176, 96)},
           {1.0, Rgb8(255, 236, 184)}});
  LayRamp(p, kSea.first, kSea.count,
          {{0.0, Rgb8(8, 4, 22)},
           {0.3, Rgb8(40, 20, 58)},
           {0.55, Rgb8(124, 50, 76)},
           {0.78, Rgb8(228, 124, 62)},
           {1.0, Rgb8(255, 242, 200)}});
  LayRamp(p, kChrome.first, kChrome.count,
          {{0.0, Rgb8(14, 4, 10)},
           {0.22, Rgb8(76, 26, 22)},
           {0.48, Rgb8(186, 94, 40)},
           {0.72, Rgb8(246, 190, 104)},
           {0.9, Rgb8(255, 238, 190)},
           {1.0, Rgb8(255, 255, 248)}});
  LayRamp(p, kSun.first, kSun.count,
          {{0.0, Rgb8(255, 200, 120)}, {0.6, Rgb8(255, 222, 150)}, {1.0, Rgb8(255, 250, 228)}});
  LayRamp(p, kStars.first, kStars.count, {{0.0, Rgb8(26, 14, 52)}, {1.0, Rgb8(70, 48, 106)}});
  LayRamp(p, kLand.first, kLand.count,
          {{0.0, Rgb8(16, 6, 26)}, {0.6, Rgb8(44, 18, 48)}, {1.0, Rgb8(150, 70, 90)}});
}

void LayNight(Palette& p) {
  LayRamp(p, kSky.first, kSky.count,
          {{0.0, Rgb8(0, 1, 8)},
           {0.28, Rgb8(2, 8, 28)},
           {0.5, Rgb8(8, 22, 56)},
           {0.7, Rgb8(24, 52, 96)},
           {0.86, Rgb8(70, 104, 148)},
           {1.0, Rgb8(170, 190, 214)}});
  LayRamp(p, kSea.first, kSea.count,
          {{0.0, Rgb8(0, 2, 8)},
           {0.3, Rgb8(2, 10, 28)},
           {0.55, Rgb8(14, 34, 70)},
           {0.78, Rgb8(84, 116, 160)},
           {1.0, Rgb8(236, 244, 255)}});
  LayRamp(p, kChrome.first, kChrome.count,
          {{0.0, Rgb8(0, 2, 12)},
           {0.22, Rgb8(12, 26, 66)},
           {0.48, Rgb8(52, 96, 168)},
           {0.72, Rgb8(140, 196, 240)},
           {0.9, Rgb8(214, 240, 255)},
           {1.0, Rgb8(255, 255, 255)}});
  LayRamp(p, kSun.first, kSun.count,
          {{0.0, Rgb8(70, 78, 96)}, {0.5, Rgb8(168, 176, 188)}, {1.0, Rgb8(252, 252, 244)}});
  LayRamp(p, kStars.first, kStars.count, {{0.0, Rgb8(80, 94, 130)}, {1.0, Rgb8(255, 255, 255)}});
  LayRamp(p, kLand.first, kLand.count,
          {{0.0, Rgb8(0, 0, 4)}, {0.6, Rgb8(4, 8, 18)}, {1.0, Rgb8(40, 60, 90)}});
}

IndexedPicture Paint(bool night) {
  static const Title title = MakeTitle();
  IndexedPicture out;
  if (night) {
    LayNight(out.palette);
  } else {
    LayDawn(out.palette);
  }
  out.pixels.resize(64000);
  const int shift_x = night ? kNightShiftX : 0, shift_y = night ? kNightShiftY : 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The night picture's pixel (x, y) shows the scene at (x + 16, y - 2).
      const Shade s = Scene(x - shift_x, y - shift_y, title);
      const int level = DitherLevel(s.level * (s.ramp.count - 1), s.ramp.count, x, y);
      out.pixels[size_t(y) * 320 + x] = uint8_t(s.ramp.first + level);
    }
  }
  return out;
}

}  // namespace

IndexedPicture PaintOpeningPicture() { return Paint(false); }
IndexedPicture PaintOpeningWarpPicture() { return Paint(true); }

}  // namespace art
