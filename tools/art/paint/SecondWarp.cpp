// SecondWarpPicture: a ringed giant in deep space with a small moon, lit from the upper left.
// Only rows 44 to 147 are ever seen, through the warp band, about 16 columns left of where they
// show, so the scene is composed for that window and shifted to match. Entry 0 is black, the
// border and the screen around the band.
#include "tools/art/DetMath.h"
#include "tools/art/paint/Noise.h"
#include "tools/art/paint/Render.h"
#include "tools/art/paint/Vec.h"

namespace art {
namespace {

constexpr double kAspect = 1.2;
constexpr double kShiftX = -16;  // the band shows source column x - 16 at screen column x
constexpr double kCentreX = 146, kCentreY = 97, kRadius = 40;  // the planet, in rows

const Vec kLight = Normalised({-0.62, -0.42, 0.66});  // towards the light; y points down
const Vec kAxis = Normalised({0.32, -0.9, 0.36});     // the planet's pole, tilted to us

constexpr double kRingInner = 1.38, kRingOuter = 2.25;

// Ring opacity at radius r (planet radii): bands, a dark gap, fine grain.
double RingDensity(double r) {
  if (r < kRingInner || r > kRingOuter) return 0;
  const double t = (r - kRingInner) / (kRingOuter - kRingInner);
  double d =
      0.55 + 0.3 * dm::Sin(t * 38.0) * dm::Sin(t * 11.0 + 1.0) + 0.15 * Noise(t * 90, 0.5, 256, 3);
  if (t > 0.62 && t < 0.68) d *= 0.12;  // the gap
  d *= dm::SmoothStep(0.0, 0.04, t) * (1 - dm::SmoothStep(0.93, 1.0, t));
  return dm::Clamp(d, 0, 1);
}

Colour RingColour(double r) {
  const double t = (r - kRingInner) / (kRingOuter - kRingInner);
  return Mix(Rgb8(150, 120, 96), Rgb8(230, 214, 186),
             dm::Clamp(0.5 + 0.5 * dm::Sin(t * 17.0), 0, 1));
}

// True when the ray from p towards the light passes through the planet.
bool InPlanetShadow(Vec p) {
  const double along = Dot(p, kLight);
  if (along > 0) return false;
  const Vec closest = p - kLight * along;
  return Dot(closest, closest) < 1.0;
}

// How much of the light reaching p on the planet the rings hold back.
double RingShadow(Vec p) {
  const double denom = Dot(kLight, kAxis);
  if (denom * denom < 1e-6) return 0;
  const double s = -Dot(p, kAxis) / denom;
  if (s <= 0) return 0;
  const Vec q = p + kLight * s;
  return 0.85 * RingDensity(Length(q));
}

Colour PlanetSurface(Vec n) {
  // Latitude bands in the planet's own frame, stirred by turbulence.
  const Vec east = Normalised(Cross(kAxis, {0, 0, 1}));
  const Vec north = Cross(east, kAxis);
  const double lat = Dot(n, kAxis);
  const double lon = dm::Atan2(Dot(n, north), Dot(n, east));
  const double swirl = 0.07 * Fractal(lon * 3.0 + 8, lat * 6.0 + 8, 64, 4, 121);
  const double b = lat * 7.5 + swirl * 9.0;
  const double v = 0.5 + 0.5 * dm::Sin(b * 2.1) * dm::Cos(b * 0.7 + 1.3);
  Colour c = RampColour({{0.0, Rgb8(120, 62, 40)},
                         {0.3, Rgb8(196, 132, 84)},
                         {0.55, Rgb8(236, 206, 160)},
                         {0.8, Rgb8(214, 168, 118)},
                         {1.0, Rgb8(250, 236, 206)}},
                        v);
  // A storm, southern hemisphere.
  const double sx = lon - 0.5, sy = (lat + 0.32) * 3.2;
  const double storm = dm::Exp(-(sx * sx + sy * sy) * 30.0);
  c = Mix(c, Rgb8(200, 90, 60), storm * 0.8);
  return c;
}

Colour Stars(double x, double y) {
  Colour c;
  // A faint nebula across the upper right.
  const double neb = Fractal(x / 70.0, y / 70.0, 64, 5, 404);
  const double wash = dm::SmoothStep(0.05, 0.6, neb) * (0.5 + 0.5 * dm::SmoothStep(100, 300, x));
  // The nebula fades out before the band's top and bottom rows, which meet the black screen.
  const double fade = dm::SmoothStep(44, 66, y) * (1 - dm::SmoothStep(126, 146, y));
  c = c + Mix(Rgb8(50, 12, 70), Rgb8(12, 60, 96), dm::Clamp(neb * 2, 0, 1)) * (wash * 0.9 * fade);
  const int cx = int(x) / 2, cy = int(y) / 2;
  const uint32_t h = Hash(uint32_t(cx), uint32_t(cy), 99);
  if ((h & 15) == 0) {
    const double sx = cx * 2 + 1.0 + (HashUnit(uint32_t(cx), uint32_t(cy), 1) - 0.5),
                 sy = cy * 2 + 1.0 + (HashUnit(uint32_t(cx), uint32_t(cy), 2) - 0.5);
    const double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy) * kAspect * kAspect;
    const double b = dm::Pow(HashUnit(uint32_t(cx), uint32_t(cy), 3), 3.0) * 1.6;
    c = c + Mix(Rgb8(170, 190, 255), Rgb8(255, 230, 200), HashUnit(uint32_t(cx), 5)) *
                (b * dm::Exp(-d2 * 3.0));
  }
  return c;
}

// The moon stays left of source column 252: the band takes the left end of each row from as far
// as 68 columns back, past the end of the row before, so anything further right shows twice,
// the second time as a sliver at the left edge.
Colour Moon(double x, double y, bool& hit) {
  const double mx = 254, my = 64, r = 9;
  const double px = (x - mx) / (r * kAspect), py = (y - my) / r;
  const double d2 = px * px + py * py;
  hit = d2 < 1;
  if (!hit) return {};
  const Vec n{px, py, dm::Sqrt(1 - d2)};
  const double craters = Fractal(px * 3 + 20, py * 3 + 20, 64, 4, 808);
  const double light = dm::Clamp(Dot(n, kLight), 0, 1);
  return Mix(Rgb8(120, 116, 110), Rgb8(210, 206, 196), 0.5 + craters) * (0.08 + 0.92 * light);
}

Colour SceneColour(double sx, double sy) {
  const double x = sx - kShiftX, y = sy;  // scene coordinates of this source pixel
  const Vec p{(x - kCentreX) / (kRadius * kAspect), (y - kCentreY) / kRadius, 0};
  const double d2 = p.x * p.x + p.y * p.y;
  // Where the view ray meets the ring plane, and how far towards us that point lies.
  const double az = kAxis.z;
  const double ring_z = -(kAxis.x * p.x + kAxis.y * p.y) / az;
  const Vec ring_point{p.x, p.y, ring_z};
  const double ring_r = Length(ring_point);
  const double density = RingDensity(ring_r);
  Colour ring;
  if (density > 0) {
    // The rings take the light on their face; the planet's shadow falls across them.
    const double facing = dm::Sqrt(dm::Sqrt(Dot(kLight, kAxis) * Dot(kLight, kAxis)));
    const double lit = InPlanetShadow(ring_point) ? 0.07 : 0.3 + 0.7 * facing;
    ring = RingColour(ring_r) * lit;
  }
  Colour behind;
  if (d2 < 1) {
    const double z = dm::Sqrt(1 - d2);
    const Vec n{p.x, p.y, z};
    const double diffuse = dm::Clamp(Dot(n, kLight) * 1.1 + 0.05, 0, 1);
    const double limb = 0.55 + 0.45 * dm::Pow(z, 0.6);
    const double shade = diffuse * limb * (1 - RingShadow(n));
    Colour c = PlanetSurface(n) * (0.02 + 0.98 * shade);
    // A thin bright rim of atmosphere on the lit side.
    const double rim = dm::Pow(1 - z, 4.0) * dm::Clamp(Dot(n, kLight) + 0.3, 0, 1);
    c = c + Rgb8(255, 210, 170) * (0.5 * rim);
    if (density > 0 && ring_z > z) return Mix(c, ring, density);
    return c;
  }
  bool moon_hit = false;
  const Colour moon = Moon(x, y, moon_hit);
  behind = moon_hit ? moon : Stars(x, y);
  // A soft glow of atmosphere just outside the lit limb.
  const double out = dm::Sqrt(d2) - 1;
  if (out < 0.08) {
    const Vec n = Normalised({p.x, p.y, 0.01});
    const double g = (1 - out / 0.08) * dm::Clamp(Dot(n, kLight) + 0.2, 0, 1);
    behind = behind + Rgb8(255, 190, 150) * (0.25 * g * g);
  }
  if (density > 0) return Mix(behind, ring, density);
  return behind;
}

}  // namespace

IndexedPicture PaintSecondWarpPicture() {
  const Image image = RenderImage(320, 200, 3, [](double x, double y) {
    if (y < 40 || y > 152) return Colour{};  // never seen
    return SceneColour(x, y);
  });
  return ReduceWithBlack(image, 0.85);
}

}  // namespace art
