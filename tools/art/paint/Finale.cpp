// FinalePicture, the last image the viewer keeps: a ray-traced still life at sunset. A chrome
// sphere, a gold one and a deep blue one stand on a polished chequered floor that runs to the
// horizon; they mirror the sky, the floor and each other and cast soft shadows away from the
// low sun. The name is set above in silver lettering. Entry 0 is black (the border).
#include <vector>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Lettering.h"
#include "tools/art/paint/Noise.h"
#include "tools/art/paint/Render.h"
#include "tools/art/paint/Vec.h"

namespace art {
namespace {

constexpr double kAspect = 1.2;

struct Sphere {
  Vec centre;
  double radius;
  Colour tint;     // reflected light is multiplied by this
  double diffuse;  // share of plain lit colour
  Colour base;     // that colour
};

const Sphere kSpheres[] = {
    {{0.0, 1.1, 0.6}, 1.1, Rgb8(236, 240, 250), 0.04, Rgb8(200, 200, 210)},
    {{-2.15, 0.7, -0.2}, 0.7, Rgb8(255, 196, 96), 0.12, Rgb8(220, 150, 50)},
    {{2.0, 0.6, -0.5}, 0.6, Rgb8(70, 120, 255), 0.25, Rgb8(30, 60, 170)},
    {{-0.95, 0.28, -1.55}, 0.28, Rgb8(250, 250, 255), 0.05, Rgb8(200, 200, 210)},
    {{1.05, 0.22, -1.75}, 0.22, Rgb8(255, 120, 110), 0.3, Rgb8(200, 40, 40)},
};

const Vec kSunDir = Normalised({0.3, 0.07, 1.0});  // low, ahead and a little to the right

// The sky; `sun_disc` false leaves out the sun's disc and its tight glow, for the floor's
// reflection, which would show it as a pale ghost disc under the horizon.
Colour Sky(Vec d, bool sun_disc = true) {
  const double up = d.y;
  Colour c = RampColour({{-0.05, Rgb8(255, 150, 80)},
                         {0.0, Rgb8(255, 170, 90)},
                         {0.06, Rgb8(240, 110, 90)},
                         {0.18, Rgb8(150, 60, 110)},
                         {0.4, Rgb8(50, 30, 90)},
                         {0.8, Rgb8(10, 10, 40)}},
                        up);
  const double s = Dot(d, kSunDir);
  c = c + Rgb8(255, 210, 140) * ((sun_disc ? 0.4 * dm::Pow(dm::Clamp(s, 0, 1), 90) : 0.0) +
                                 0.2 * dm::Pow(dm::Clamp(s, 0, 1), 10));
  // Long bands of cloud, dark against the glow, lit at their lower edges.
  if (up > 0.02 && up < 0.3) {
    const double n = Fractal(d.x / (up + 0.08) * 0.6 + 40, up * 30.0, 256, 4, 3000);
    const double band = dm::SmoothStep(0.15, 0.45, n) * (1 - dm::SmoothStep(0.16, 0.3, up));
    c = Mix(c, Rgb8(90, 40, 80) + Rgb8(255, 140, 80) * (0.4 * dm::Pow(dm::Clamp(s, 0, 1), 4)),
            band * 0.8);
  }
  if (sun_disc && s > 0.9996) c = Mix(c, Rgb8(255, 250, 224), 0.9);
  return c;
}

bool HitSphere(const Sphere& s, Vec o, Vec d, double& t) {
  const Vec oc = o - s.centre;
  const double b = Dot(oc, d), c = Dot(oc, oc) - s.radius * s.radius;
  const double disc = b * b - c;
  if (disc < 0) return false;
  const double root = dm::Sqrt(disc);
  t = -b - root;
  if (t < 1e-4) t = -b + root;
  return t > 1e-4;
}

// The nearest thing along the ray: a sphere (index) or the floor (-1), or nothing (-2).
int Nearest(Vec o, Vec d, double& t) {
  int what = -2;
  t = 1e30;
  for (int i = 0; i < 5; ++i) {
    double ts = 0;
    if (HitSphere(kSpheres[i], o, d, ts) && ts < t) {
      t = ts;
      what = i;
    }
  }
  if (d.y < -1e-6) {
    const double tf = -o.y / d.y;
    if (tf > 1e-4 && tf < t) {
      t = tf;
      what = -1;
    }
  }
  return what;
}

// How much of the sun's disk a point sees: several rays across the disk.
double SunLight(Vec p, Vec n) {
  if (Dot(n, kSunDir) <= 0) return 0;
  const Vec side = Normalised(Cross(kSunDir, {0, 1, 0})), up = Cross(side, kSunDir);
  double seen = 0;
  constexpr int kRays = 8;
  for (int i = 0; i < kRays; ++i) {
    const double a = dm::kTwoPi * (i + 0.5) / kRays, r = 0.035 * ((i % 3) + 1) / 3.0;
    const Vec d = Normalised(kSunDir + side * (r * dm::Cos(a)) + up * (r * dm::Sin(a)));
    double t = 0;
    const int what = Nearest(p + n * 1e-3, d, t);
    if (what < 0 || what == -2) seen += 1;
    if (what == -1) seen -= 1;  // the floor does not shade upwards rays
  }
  return Dot(n, kSunDir) * seen / kRays;
}

Colour Trace(Vec o, Vec d, int depth, bool sun_disc = true) {
  double t = 0;
  const int what = Nearest(o, d, t);
  if (what == -2) return Sky(d, sun_disc);
  const Vec p = o + d * t;
  if (what == -1) {
    // The floor: marble-veined squares, polished.
    const int cx = int(dm::Floor(p.x * 0.8)), cz = int(dm::Floor(p.z * 0.8));
    const bool light = ((cx + cz) & 1) == 0;
    const double vein = Fractal(p.x * 1.3 + 50, p.z * 1.3 + 50, 256, 4, 3100);
    Colour albedo = light
                        ? Mix(Rgb8(230, 220, 200), Rgb8(190, 176, 160), dm::Clamp(vein + 0.5, 0, 1))
                        : Mix(Rgb8(40, 30, 52), Rgb8(74, 56, 80), dm::Clamp(vein + 0.5, 0, 1));
    const Vec n{0, 1, 0};
    const double sun = SunLight(p, n);
    // The sun low ahead throws the spheres' shadows towards us; the glowing sky fills them.
    Colour c = albedo * (Rgb8(255, 214, 176) * (1.1 * sun) + Rgb8(200, 160, 200) * 0.6);
    const double fresnel = 0.1 + 0.6 * dm::Pow(1 - dm::Clamp(-d.y, 0, 1), 5);
    if (depth > 0) c = Mix(c, Trace(p + n * 1e-3, Reflect(d, n), depth - 1, false), fresnel);
    // The floor fades into the glow near the horizon.
    const double fog = 1 - dm::Exp(-t / 90);
    return Mix(c, Sky({d.x, 0.0, d.z}), fog);
  }
  const Sphere& s = kSpheres[what];
  const Vec n = Normalised(p - s.centre);
  const Vec r = Reflect(d, n);
  Colour c = depth > 0 ? Trace(p + n * 1e-3, r, depth - 1) * s.tint : Sky(r) * s.tint;
  const double sun = SunLight(p, n);
  c = c + s.base * (s.diffuse * (0.2 + sun));
  const double highlight = dm::Pow(dm::Clamp(Dot(r, kSunDir), 0, 1), 400);
  return c + Rgb8(255, 240, 210) * (2.0 * highlight * (sun > 0 ? 1.0 : 0.0));
}

struct Lettering {
  std::vector<double> cover, distance;
  int top = 0, bottom = 0;
};

Lettering MakeLettering() {
  constexpr int kScale = 4;
  const Mask text = RenderTextOrDie("quorvint", kBoldFont, 38.0 * kScale, kAspect, 0.5 * kScale, 0);
  const int left = (320 * kScale - text.width) / 2, top = 12 * kScale;
  Lettering l;
  LetteringOnScreen(text, kScale, left, top, kAspect, l.cover, l.distance);
  l.top = top / kScale;
  l.bottom = (top + text.height) / kScale;
  return l;
}

}  // namespace

IndexedPicture PaintFinalePicture() {
  const Vec eye{0, 1.5, -6.2};
  const Vec forward = Normalised(Vec{0, 0.95, 0.5} - eye);
  const Vec right = Normalised(Cross({0, 1, 0}, forward));
  const Vec up = Cross(forward, right);
  const double focal = 330;
  Image image = RenderImage(320, 200, 3, [&](double x, double y) {
    const Vec d =
        Normalised(forward + right * ((x - 160) / focal) + up * ((100 - y) * kAspect / focal));
    return Trace(eye, d, 4);
  });
  // The name in silver above the scene, with a soft dark halo to set it off from the sky.
  const Lettering l = MakeLettering();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t i = size_t(y) * 320 + x;
      const double sd = l.distance[i];
      if (sd > 6) continue;
      Colour& c = image.At(x, y);
      c = c * (1 - 0.45 * (1 - dm::SmoothStep(0.0, 6.0, sd)));
      if (l.cover[i] <= 0) continue;
      const double t = (y + 0.5 - l.top) / double(l.bottom - l.top);
      double v = t < 0.52 ? 1.0 - 0.45 * t / 0.52 : 0.2 + 0.7 * (t - 0.52) / 0.48;
      const double edge = 1 - dm::SmoothStep(0.0, 2.0, -sd);
      const double gx = l.distance[i + 1] - l.distance[i - 1],
                   gy = l.distance[i + 320] - l.distance[i - 320];
      v = v * (1 - 0.5 * edge) + edge * (0.5 + 0.5 * (-gx - gy) * 0.5);
      const Colour metal = RampColour({{0.0, Rgb8(30, 24, 50)},
                                       {0.45, Rgb8(150, 130, 170)},
                                       {0.8, Rgb8(240, 220, 230)},
                                       {1.0, Rgb8(255, 255, 255)}},
                                      dm::Clamp(v, 0, 1));
      c = Mix(c, metal, dm::Clamp(l.cover[i], 0, 1));
    }
  }
  return ReduceWithBlack(image, 0.75);
}

}  // namespace art
