// FlipScenePicture: a mountain lake whose still water reflects the day as night. Above the
// shore a ray-marched range of snow peaks and forested foothills under the noon sun; below, the
// same mountains mirrored under the moon and stars, a cabin's windows lit on the shore. Turned
// half over, the night world stands upright and the day becomes its reflection, so both views
// read as a scene and its mirror. The eye is at the water's level, so the shore lies on the
// picture's middle, where a faint shimmer runs.
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Noise.h"
#include "tools/art/paint/Render.h"
#include "tools/art/paint/Shapes.h"
#include "tools/art/paint/Vec.h"

namespace art {
namespace {

constexpr double kAspect = 1.2;
constexpr double kFocal = 260.0;  // pixels
constexpr double kNear = 40.0, kFar = 420.0;

// The height field, sampled on a grid and read back bilinearly.
class Terrain {
 public:
  static constexpr double kX0 = -260, kX1 = 260, kZ0 = kNear - 5, kZ1 = kFar + 5, kStep = 0.5;
  Terrain() : nx_(int((kX1 - kX0) / kStep) + 2), nz_(int((kZ1 - kZ0) / kStep) + 2) {
    heights_.resize(size_t(nx_) * nz_);
    for (int j = 0; j < nz_; ++j) {
      for (int i = 0; i < nx_; ++i)
        heights_[size_t(j) * nx_ + i] = Shape(kX0 + i * kStep, kZ0 + j * kStep);
    }
  }
  double Height(double x, double z) const {
    const double fx = dm::Clamp((x - kX0) / kStep, 0, nx_ - 2.001);
    const double fz = dm::Clamp((z - kZ0) / kStep, 0, nz_ - 2.001);
    const int i = int(fx), j = int(fz);
    const double tx = fx - i, tz = fz - j;
    const double* row = &heights_[size_t(j) * nx_ + i];
    return dm::Mix(dm::Mix(row[0], row[1], tx), dm::Mix(row[nx_], row[nx_ + 1], tx), tz);
  }
  // The normal over three cells each way: a single cell's bilinear patch shades a steep face in
  // narrow vertical bands.
  Vec Normal(double x, double z) const {
    const double e = 3 * kStep;
    const double dx = Height(x + e, z) - Height(x - e, z);
    const double dz = Height(x, z + e) - Height(x, z - e);
    return Normalised({-dx, 2 * e, -dz});
  }

 private:
  // Ridged octaves: sharp crests, rounded valleys; low near the shore, a high peak right of centre.
  static double Shape(double x, double z) {
    double sum = 0, amp = 1, freq = 1.0 / 70.0, weight = 1;
    for (int o = 0; o < 7; ++o) {
      const double n = Noise(x * freq + 31, z * freq + 17, 4096, 2100 + uint32_t(o));
      double r = 1 - (n < 0 ? -n : n);
      r = r * r * weight;
      weight = dm::Clamp(r * 1.6, 0, 1);
      sum += r * amp;
      amp *= 0.5;
      freq *= 2.0;
    }
    const double rise = dm::SmoothStep(kNear + 10, kNear + 110, z);
    const double peak = 1.0 + 0.9 * dm::Exp(-((x - 40) / 70) * ((x - 40) / 70) -
                                            ((z - 230) / 80) * ((z - 230) / 80));
    const double foothills = 6 * (Fractal(x / 30.0 + 5, z / 30.0 + 5, 4096, 4, 2200) + 0.6);
    return (sum * 26 * peak) * rise + foothills * (0.4 + 0.6 * rise) - 3.0;
  }
  int nx_, nz_;
  std::vector<double> heights_;
};

struct Hit {
  bool land = false;
  Vec point, normal;
  double distance = 0;
};

Hit March(const Terrain& terrain, Vec dir) {
  Hit hit;
  const Vec eye{0, 0.0, 0};
  double t = kNear, prev_t = t, prev_gap = 1;
  while (t < kFar) {
    const Vec p = eye + dir * t;
    const double gap = p.y - terrain.Height(p.x, p.z);
    if (gap < 0) {
      const double s = prev_gap / (prev_gap - gap);  // refine between the last two steps
      const double th = prev_t + (t - prev_t) * s;
      hit.land = true;
      hit.point = eye + dir * th;
      hit.normal = terrain.Normal(hit.point.x, hit.point.z);
      hit.distance = th;
      return hit;
    }
    prev_t = t;
    prev_gap = gap;
    t += dm::Clamp(gap * 0.4, 0.25, 3.0) + t * 0.002;
  }
  return hit;
}

bool InShadow(const Terrain& terrain, Vec p, Vec light) {
  double t = 1.0;
  for (int i = 0; i < 60 && t < 200; ++i) {
    const Vec q = p + light * t;
    if (q.y > 140) return false;
    if (q.y < terrain.Height(q.x, q.z)) return true;
    t += 1.0 + t * 0.06;
  }
  return false;
}

const Vec kSun = Normalised({-0.55, 0.55, -0.35});  // noon sun, high on the left, behind us
const Vec kMoon = Normalised({0.6, 0.35, -0.3});    // a low moon from the right

Colour DaySky(Vec dir, double x, double y) {
  const double up = dm::Clamp(dir.y * 3.0, 0, 1);
  Colour c = RampColour(
      {{0.0, Rgb8(200, 224, 244)}, {0.4, Rgb8(110, 164, 228)}, {1.0, Rgb8(38, 84, 184)}}, up);
  const double sx = 122, sy = 16;
  const double dx = (x - sx) / kAspect, dy = y - sy;
  const double d = dm::Sqrt(dx * dx + dy * dy);
  c = c + Rgb8(255, 250, 220) * (0.5 * dm::Exp(-d / 12) + 0.18 * dm::Exp(-d / 55));
  if (d < 6.5) c = Rgb8(255, 255, 244);
  const double n = Fractal(x / 60.0, y / 12.0, 64, 5, 1300);
  const double puff = dm::SmoothStep(0.12, 0.42, n) * (1 - dm::SmoothStep(30, 55, y));
  const double lit =
      dm::Clamp(0.9 + 2.5 * (n - Fractal(x / 60.0, (y + 2) / 12.0, 64, 5, 1300)), 0.72, 1.1);
  return Mix(c, Rgb8(255, 255, 255) * lit, puff * 0.9);
}

Colour NightSky(Vec dir, double x, double y) {
  const double up = dm::Clamp(dir.y * 3.0, 0, 1);
  Colour c =
      RampColour({{0.0, Rgb8(24, 38, 74)}, {0.4, Rgb8(8, 16, 44)}, {1.0, Rgb8(2, 4, 16)}}, up);
  // The moon sits where the sun is in the day, so the turned picture keeps the light's place.
  const double sx = 122, sy = 16;
  const double dx = (x - sx) / kAspect, dy = y - sy;
  const double d = dm::Sqrt(dx * dx + dy * dy);
  c = c + Rgb8(110, 130, 180) * (0.3 * dm::Exp(-d / 20));
  if (d < 6.5) {
    const double shade = 0.78 + 0.22 * Fractal(dx / 3 + 9, dy / 3 + 9, 64, 3, 77);
    return Rgb8(236, 236, 222) * shade;
  }
  const int cx = int(x) / 3, cy = int(y) / 3;
  const uint32_t hs = Hash(uint32_t(cx), uint32_t(cy), 515);
  if ((hs & 7) == 0) {
    const double px = cx * 3 + 1.5, py = cy * 3 + 1.5;
    const double d2 = (x - px) * (x - px) + (y - py) * (y - py);
    c = c + Rgb8(230, 236, 255) * (dm::Pow(HashUnit(hs), 2) * 1.3 * dm::Exp(-d2 * 2.2) * up);
  }
  return c;
}

// Ground colour by height and slope: forest low down, rock on steep faces, snow up high. The
// noise that varies it is taken across the slope as well as along the ground, and the rock is
// banded in strata by height, so a steep face is not smeared down by a pattern laid from above.
Colour Ground(const Hit& h, bool night, double& snow) {
  const double height = h.point.y, flat = h.normal.y;
  const double n = Noise(h.point.x / 3.0, h.point.z / 3.0, 4096, 2300);
  const double steep = 1 - flat;
  const double across =
      Noise((h.point.x + steep * height) / 3.0, (h.point.z + steep * height) / 3.0, 4096, 2305);
  const double strata = Noise(height / 1.6, (h.point.x + h.point.z) / 40.0, 4096, 2310);
  const double snow_line = 25 + 6 * n;
  snow = dm::SmoothStep(snow_line - 3, snow_line + 3, height + 14 * (flat - 0.7));
  const double forest =
      (1 - dm::SmoothStep(6, 13, height + 3 * n)) * dm::SmoothStep(0.55, 0.75, flat);
  Colour rock = Mix(Rgb8(98, 82, 70), Rgb8(140, 124, 108),
                    dm::Clamp(0.5 + 0.5 * across + 0.6 * strata, 0, 1));
  Colour grass = Mix(Rgb8(70, 100, 50), Rgb8(100, 120, 60), dm::Clamp(0.5 + n, 0, 1));
  Colour trees = Mix(Rgb8(20, 52, 30), Rgb8(36, 72, 40), dm::Clamp(0.5 + n, 0, 1));
  Colour c =
      Mix(Mix(rock, grass, dm::SmoothStep(0.7, 0.85, flat) * (1 - dm::SmoothStep(14, 22, height))),
          trees, forest);
  c = Mix(c, Rgb8(245, 248, 255), snow);
  (void)night;
  return c;
}

struct Views {
  Image day, night;
};

Views RenderViews() {
  const Terrain terrain;
  Views v{Image(320, 100), Image(320, 100)};
  constexpr int kSamples = 2;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) {
      Colour day, night;
      for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
          const double sx = x + (i + 0.5) / kSamples, sy = y + (j + 0.5) / kSamples;
          const Vec dir = Normalised({(sx - 160) / kFocal, (100 - sy) * kAspect / kFocal, 1});
          const Hit h = March(terrain, dir);
          if (!h.land) {
            day = day + DaySky(dir, sx, sy);
            night = night + NightSky(dir, sx, sy);
            continue;
          }
          double snow = 0;
          const Colour albedo = Ground(h, false, snow);
          const double sun =
              InShadow(terrain, h.point, kSun) ? 0 : dm::Clamp(Dot(h.normal, kSun), 0, 1);
          const double sky = 0.35 + 0.25 * h.normal.y;
          Colour d = albedo * (0.25 * sky + 0.95 * sun) + Rgb8(60, 80, 120) * (0.12 * sky);
          const double moon =
              InShadow(terrain, h.point, kMoon) ? 0 : dm::Clamp(Dot(h.normal, kMoon), 0, 1);
          Colour n = albedo * Rgb8(130, 150, 210) * (0.08 * sky + 0.8 * moon);
          // Air between us and the ground: pale blue by day, deep blue by night.
          const double haze = 1 - dm::Exp(-h.distance / 260);
          d = Mix(d, Rgb8(186, 210, 236), haze * 0.8);
          n = Mix(n, Rgb8(18, 30, 62), haze * 0.75);
          day = day + d;
          night = night + n;
        }
      }
      v.day.At(x, y) = day * (1.0 / (kSamples * kSamples));
      v.night.At(x, y) = night * (1.0 / (kSamples * kSamples));
    }
  }
  return v;
}

// A cabin on the shore at column 236: red walls by day, lit windows by night.
void Cabin(Image& image, int shore_row, bool night, int direction) {
  const int cx = 236;
  for (int h = 0; h < 16; ++h) {
    const int y = shore_row - direction * h;
    for (int x = cx - 12; x <= cx + 12; ++x) {
      Colour c;
      bool drawn = false;
      const double px = x + 0.5, ph = h + 0.5;
      if (ph < 8 && px > cx - 8 && px < cx + 8) {
        const bool window = ph > 2.5 && ph < 5.5 &&
                            ((px > cx - 6 && px < cx - 2.5) || (px > cx + 2.5 && px < cx + 6));
        if (window) {
          c = night ? Rgb8(255, 214, 120) : Rgb8(50, 60, 80);
        } else {
          c = night ? Rgb8(36, 14, 14) : (px < cx ? Rgb8(176, 44, 32) : Rgb8(122, 28, 22));
        }
        drawn = true;
      } else if (InPolygon({{double(cx) - 10, 8}, {double(cx), 14.5}, {double(cx) + 10, 8}}, px,
                           ph)) {
        c = night ? Rgb8(14, 14, 22) : (px < cx ? Rgb8(90, 70, 66) : Rgb8(60, 46, 44));
        drawn = true;
      }
      if (drawn && y >= 0 && y < image.height) image.At(x, y) = c;
    }
  }
}

Image Compose() {
  Views v = RenderViews();
  Image out(320, 200);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) out.At(x, y) = v.day.At(x, y);
  }
  Cabin(out, 99, false, 1);
  Image night(320, 200);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) night.At(x, 199 - y) = v.night.At(x, y);
  }
  Cabin(night, 100, true, -1);
  // The reflection, a little darker, stirred near the shore; a shimmer along the waterline.
  for (int y = 100; y < 200; ++y) {
    const double depth = y - 99.5;
    for (int x = 0; x < 320; ++x) {
      const double wobble = 1.0 * Noise(x / 24.0, depth / 1.3, 256, 90) * dm::Exp(-depth / 10);
      const double fx = dm::Clamp(x + wobble, 0, 318.999);
      const int sx = int(fx);
      Colour c = Mix(night.At(sx, y), night.At(sx + 1, y), fx - sx) * 0.9;
      const double shimmer =
          dm::SmoothStep(0.3, 0.7, Noise(x / 12.0, depth / 0.8, 256, 91)) * dm::Exp(-depth / 5);
      out.At(x, y) = c + Rgb8(110, 130, 170) * (0.35 * shimmer);
    }
  }
  for (int y = 94; y < 100; ++y) {
    const double up = 99.5 - y;
    for (int x = 0; x < 320; ++x) {
      const double shimmer =
          dm::SmoothStep(0.3, 0.7, Noise(x / 12.0, up / 0.8, 256, 92)) * dm::Exp(-up / 2.5);
      out.At(x, y) = out.At(x, y) + Rgb8(255, 255, 255) * (0.12 * shimmer);
    }
  }
  return out;
}

}  // namespace

IndexedPicture PaintFlipScenePicture() { return ReduceWithBlack(Compose(), 0.8); }

}  // namespace art
