// The intro walk's three sprite records, drawn by code at constant initialisation: a hooded
// wanderer with a staff, facing left, lit from the front and above. The hood, cloak, arm and staff
// (rows 0 to 42) are the same in every pose; below them (rows 43 to 54) the legs and boots, the
// hem and the staff's foot change: SpriteFrame 1 strides with the near leg forward, the staff
// planted ahead and the hem lifted in front; 2 passes with the legs together, the staff's foot
// swinging through; 3 strides with the far leg forward, the staff left behind and the hem
// lifted at the back. Background is index 0, the figure uses indices 16 (light
// cream) to 31 (dark brown).
#include "assets/SpriteFrames.h"

#include <array>

namespace {

constexpr int kSide = static_cast<int>(kSpriteSide);
constexpr int kFirstLegRow = 43;  // the poses differ from this row down

// Entry 0 black, 16 to 32 the figure's ramp (and one unused teal), every other entry white.
constexpr uint8_t kRamp[17][3] = {
    {61, 60, 49}, {59, 58, 46}, {58, 55, 43}, {56, 53, 41}, {54, 50, 38}, {53, 48, 36},
    {51, 45, 33}, {50, 43, 31}, {48, 40, 29}, {47, 38, 27}, {43, 33, 23}, {41, 30, 20},
    {39, 28, 18}, {37, 25, 16}, {35, 23, 15}, {20, 8, 0},   {4, 21, 19},
};

constexpr double Sqrt(double v) {
  if (v <= 0) return 0;
  double r = 1;  // a power of two within a factor of two of the root, then Newton's steps
  while (r * r * 4 < v) r *= 2;
  while (r * r > v * 4) r *= 0.5;
  for (int i = 0; i < 6; ++i) r = 0.5 * (r + v / r);
  return r;
}

constexpr double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A brightness from 0 (in shadow) to 1 (fully lit) onto the figure's ramp, `dark` and `light`
// bounding the indices the material may take.
constexpr uint8_t Shade(double brightness, int light, int dark) {
  const double b = Clamp01(brightness);
  return static_cast<uint8_t>(dark - static_cast<int>(b * (dark - light) + 0.5));
}

// The light falls from the front (left) and a little from above.
constexpr double kLightX = -0.62, kLightY = -0.45, kLightZ = 0.64;

// Lit like a bulging surface: the normal of an ellipsoid at the pixel.
constexpr double RoundLight(double nx, double ny) {
  const double nz = Sqrt(1 - nx * nx - ny * ny);
  return 0.1 + 0.95 * (nx * kLightX + ny * kLightY + nz * kLightZ);
}

struct Point {
  double x, y;
};

// Distance of p from the segment a-b, and where along it (0 at a, 1 at b) p lies.
struct SegmentHit {
  double distance2, along, side;  // side: signed distance, positive to the segment's left
};
constexpr SegmentHit NearSegment(Point p, Point a, Point b, double length) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = Clamp01(((p.x - a.x) * dx + (p.y - a.y) * dy) / (length * length));
  const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
  const double side = ((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
  return {qx * qx + qy * qy, t, side};
}

constexpr int Floor(double v) { return v < 0 ? -static_cast<int>(-v) - 1 : static_cast<int>(v); }
constexpr double Min(double a, double b) { return a < b ? a : b; }
constexpr double Max(double a, double b) { return a > b ? a : b; }

struct Canvas {
  std::array<uint8_t, kSpritePixels> pixels{};
  constexpr void Set(int x, int y, uint8_t c) {
    if (x >= 0 && x < kSide && y >= 0 && y < kSide) pixels[y * kSide + x] = c;
  }
};

// A limb: a tapering tube from a to b, lit across its width.
constexpr void Limb(Canvas& c, Point a, Point b, double r0, double r1, int light, int dark,
                    int y_from = 0) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = Sqrt(dx * dx + dy * dy);
  const double reach = Max(r0, r1);
  const int y0 = static_cast<int>(Max(y_from, Floor(Min(a.y, b.y) - reach)));
  const int y1 = static_cast<int>(Min(kSide - 1, Floor(Max(a.y, b.y) + reach)));
  const int x0 = static_cast<int>(Max(0, Floor(Min(a.x, b.x) - reach)));
  const int x1 = static_cast<int>(Min(kSide - 1, Floor(Max(a.x, b.x) + reach)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const SegmentHit h = NearSegment({x + 0.5, y + 0.5}, a, b, length);
      const double r = r0 + (r1 - r0) * h.along;
      if (h.distance2 > r * r) continue;
      // Across the tube: the normal points from the axis to the pixel.
      const double across = Clamp01((h.side / r + 1) / 2) * 2 - 1;  // -1 .. 1
      const double nx = across * dy / length, ny = -across * dx / length;
      c.Set(x, y, Shade(RoundLight(nx * 0.95, ny * 0.95), light, dark));
    }
  }
}

constexpr void Ellipse(Canvas& c, double cx, double cy, double rx, double ry, int light, int dark,
                       int y_to = kSide - 1) {
  const int y0 = static_cast<int>(Max(0, Floor(cy - ry))),
            x0 = static_cast<int>(Max(0, Floor(cx - rx)));
  const int y1 = static_cast<int>(Min(y_to, Floor(cy + ry)));
  const int x1 = static_cast<int>(Min(kSide - 1, Floor(cx + rx)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
      if (nx * nx + ny * ny > 1) continue;
      c.Set(x, y, Shade(RoundLight(nx, ny), light, dark));
    }
  }
}

// A boot: a low rounded block with the toe pointing left, its sole on `sole`.
constexpr void Boot(Canvas& c, Point ankle, double lift, int light) {
  const double sole = 54.5 - lift;
  Ellipse(c, ankle.x - 1.6, sole - 1.9, 3.6, 2.1, light, 31, static_cast<int>(sole - 0.01));
}

struct Leg {
  Point hip, knee, ankle;
  double lift;  // how far the boot's sole is off the ground
};

struct Pose {
  Leg near_leg, far_leg;
};

// SpriteFrame 1: near leg forward; 2: passing; 3: far leg forward.
constexpr Pose kPoses[kSpriteFrameCount] = {
    {{{24.5, 40}, {20.5, 47}, {17.5, 51.8}, 0.0}, {{31, 40}, {34, 47}, {38, 50.5}, 1.2}},
    {{{27, 40}, {26.6, 47}, {26.5, 51.8}, 0.0}, {{30, 40}, {32.5, 46}, {32.5, 50.2}, 2.2}},
    {{{31, 40}, {34, 47}, {38, 50.5}, 1.2}, {{24.5, 40}, {20.5, 47}, {17.5, 51.8}, 0.0}},
};

constexpr void DrawLeg(Canvas& c, const Leg& leg, bool near) {
  const int light = near ? 23 : 28, dark = near ? 30 : 31;
  Limb(c, leg.hip, leg.knee, 2.4, 2.0, light, dark, kFirstLegRow - 4);
  Limb(c, leg.knee, leg.ankle, 2.0, 1.6, light, dark, kFirstLegRow - 4);
  Boot(c, leg.ankle, leg.lift, near ? 25 : 29);
}

// How far the staff's foot stands ahead of (-) or behind (+) the staff's line, how far off the
// ground, and which end of the hem the stride lifts (-1 front, 0 none, +1 back), per pose.
struct Swing {
  double foot_dx, foot_lift;
  int hem_lift;
};
constexpr Swing kSwings[kSpriteFrameCount] = {{-1.6, 0.0, -1}, {0.3, 1.6, 0}, {1.8, 0.6, 1}};

// The cloak: a bell from the shoulders to the hem, with soft folds; the stride lifts one end of
// the hem's last row.
constexpr void Cloak(Canvas& c, int pose) {
  constexpr int top = 17, hem = 44;
  for (int y = top; y <= hem; ++y) {
    const double f = static_cast<double>(y - top) / (hem - top);
    // Rounded shoulders, then a widening skirt.
    const double shoulder = f < 0.18 ? Sqrt(f / 0.18) : 1.0;
    const double left = 27.5 - (6.0 + 6.5 * f) * shoulder;
    const double right = 28.5 + (6.5 + 7.5 * f) * shoulder;
    for (int x = 0; x < kSide; ++x) {
      const double px = x + 0.5;
      if (px < left || px > right) continue;
      const double t = (px - left) / (right - left);  // 0 front .. 1 back
      // The hem is cut in a gentle wave that sways with the stride.
      if (y == hem && (((x + pose) / 3) % 2 == 1)) continue;
      const int lifted = kSwings[pose].hem_lift;
      if (y == hem && ((lifted < 0 && t < 0.35) || (lifted > 0 && t > 0.65))) continue;
      double b = 0.95 - 1.3 * t;
      // Folds: darker grooves running down from the shoulders.
      const double fold = t * 5.0 - static_cast<int>(t * 5.0);
      if (f > 0.25 && fold > 0.72) b -= 0.22;
      if (f > 0.25 && fold < 0.12) b += 0.1;
      b -= 0.15 * (1 - f);  // the shoulders lie in the hood's shadow
      c.Set(x, y, Shade(b, 21, 30));
    }
  }
  // A rope belt.
  for (int x = 0; x < kSide; ++x) {
    const int y = 31;
    if (c.pixels[y * kSide + x] == 0) continue;
    c.Set(x, y, (x % 3 == 0) ? 20 : 27);
    c.Set(x, y + 1, 29);
  }
}

constexpr void Hood(Canvas& c) {
  // The back of the hood drapes down onto the shoulders.
  Limb(c, {32, 9}, {35, 19}, 5.5, 4.5, 24, 31);
  Ellipse(c, 28.5, 11.5, 8.5, 9.0, 17, 30);
  // The face in the hood's shadow, two small lit eyes.
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double nx = (x + 0.5 - 23.5) / 4.6, ny = (y + 0.5 - 13.0) / 5.6;
      if (nx * nx + ny * ny <= 1) c.Set(x, y, 31);
    }
  }
  c.Set(21, 12, 16);
  c.Set(24, 12, 17);
}

constexpr void StaffAndArm(Canvas& c, int pose) {
  // The staff, held ahead of the body; below the hand's reach its foot swings from ahead of the
  // walker to behind, off the ground as it passes.
  const Swing& swing = kSwings[pose];
  const int foot = static_cast<int>(53.5 - swing.foot_lift);
  for (int y = 4; y <= foot; ++y) {
    const double below = y < kFirstLegRow ? 0.0 : (y - kFirstLegRow + 1.0) / (54 - kFirstLegRow);
    const int x = 11 + Floor(swing.foot_dx * below + 0.5);
    c.Set(x, y, 24);
    c.Set(x + 1, y, 28);
  }
  Ellipse(c, 12.0, 4.0, 2.2, 2.2, 18, 27);
  // The sleeve from the shoulder to the hand, the hand round the staff.
  Limb(c, {25, 21}, {18, 29}, 3.4, 2.8, 19, 29);
  Limb(c, {18, 29}, {13.5, 30}, 2.8, 2.5, 19, 29);
  Ellipse(c, 12.0, 30.5, 2.3, 2.3, 16, 22);
}

constexpr Canvas DrawPose(int pose) {
  Canvas c;
  DrawLeg(c, kPoses[pose].far_leg, false);
  DrawLeg(c, kPoses[pose].near_leg, true);
  Cloak(c, pose);
  Hood(c);
  StaffAndArm(c, pose);
  return c;
}

constexpr std::array<uint8_t, kSpriteRecordsBytes> BuildRecords() {
  std::array<uint8_t, kSpriteRecordsBytes> out{};
  for (int n = 0; n < kSpriteFrameCount; ++n) {
    const uint32_t base = n * kSpriteRecordBytes;
    out[base + 0] = 'R';
    out[base + 1] = 'I';
    out[base + 2] = 'X';
    out[base + 3] = '3';
    out[base + 4] = kSpriteSide & 0xFF;
    out[base + 5] = kSpriteSide >> 8;
    out[base + 6] = kSpriteSide & 0xFF;
    out[base + 7] = kSpriteSide >> 8;
    out[base + 8] = kPaletteType256;
    out[base + 9] = kStorageUncompressed;
    for (int entry = 0; entry < 256; ++entry) {
      for (int k = 0; k < 3; ++k) {
        uint8_t v = 63;
        if (entry == 0) v = 0;
        if (entry >= 16 && entry <= 32) v = kRamp[entry - 16][k];
        out[base + kRecordPaletteOffset + entry * 3 + k] = v;
      }
    }
    const Canvas pose = DrawPose(n);
    // Above the legs every pose takes the first pose's rows, so the three agree there exactly.
    const Canvas first = n == 0 ? pose : DrawPose(0);
    for (uint32_t i = 0; i < kSpritePixels; ++i) {
      const bool upper = i < static_cast<uint32_t>(kFirstLegRow * kSide);
      out[base + kRecordPixelsOffset + i] = upper ? first.pixels[i] : pose.pixels[i];
    }
  }
  return out;
}

}  // namespace

constinit const std::array<uint8_t, kSpriteRecordsBytes> SpriteFrames = BuildRecords();
