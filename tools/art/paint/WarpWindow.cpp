// WarpWindowPicture: a small story in four panels, each seen in turn through a 50-row window:
// a sailing boat leaves the lighthouse at dawn, crosses the open sea at noon, rides out a storm,
// and comes home at night under the lighthouse's beam. The window shows the picture about two
// rows lower and four columns to the right of where it appears, so the panels are drawn for
// that. The slices reach a row or two into their neighbours, and the third and fourth overlap in
// rows 147 to 152: the rows two slices both show are black, like the screen round the window, so
// a slice ends in a row or a few of black there instead of a sliver of the next panel. The first
// and last panels are padded by repeating their edge rows, and every panel runs on across its
// left and right edges, since the warp carries a row that it runs past its end into the next.
// Entry 0 is black.
#include <algorithm>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Noise.h"
#include "tools/art/paint/Render.h"
#include "tools/art/paint/Shapes.h"

namespace art {
namespace {

constexpr double kAspect = 1.2;
constexpr double kShiftX = 4;  // the window shows source column x + 4 at screen column x

struct Panel {
  int first_row, rows;
  double horizon;  // panel row where sky meets sea
};
// Each panel's rows: the slices at rows 0, 50, 100 and 146 show rows 2 to 51, 52 to 101, 102
// to 151 and 148 to 197 of the picture, one row more or less at their left and right ends; the
// panels leave the rows two slices show to the black strips between them.
constexpr Panel kPanels[4] = {{2, 49, 31}, {53, 48, 29}, {103, 44, 27}, {153, 45, 32}};
// The rows two slices both show, each [first, end).
struct Strip {
  double first, end;
};
constexpr Strip kShared[3] = {{51, 53}, {101, 103}, {147, 153}};

Colour Sky(int panel, double y, double horizon) {
  const double t = dm::Clamp(y / horizon, 0, 1);  // 0 at the top, 1 at the horizon
  switch (panel) {
    case 0:
      return RampColour({{0.0, Rgb8(40, 40, 110)},
                         {0.45, Rgb8(170, 90, 140)},
                         {0.8, Rgb8(255, 150, 100)},
                         {1.0, Rgb8(255, 214, 150)}},
                        t);
    case 1:
      return RampColour(
          {{0.0, Rgb8(40, 100, 200)}, {0.7, Rgb8(110, 170, 235)}, {1.0, Rgb8(200, 228, 250)}}, t);
    case 2:
      return RampColour(
          {{0.0, Rgb8(56, 62, 74)}, {0.7, Rgb8(104, 114, 118)}, {1.0, Rgb8(150, 158, 152)}}, t);
    default:
      return RampColour(
          {{0.0, Rgb8(12, 18, 48)}, {0.7, Rgb8(30, 50, 104)}, {1.0, Rgb8(64, 90, 140)}}, t);
  }
}

Colour SeaBase(int panel, double depth) {  // depth 0 at the horizon, 1 at the panel's bottom
  switch (panel) {
    case 0:
      return Mix(Rgb8(190, 120, 120), Rgb8(40, 30, 70), depth);
    case 1:
      return Mix(Rgb8(70, 140, 190), Rgb8(10, 50, 110), depth);
    case 2:
      return Mix(Rgb8(96, 112, 108), Rgb8(34, 48, 52), depth);
    default:
      return Mix(Rgb8(44, 64, 108), Rgb8(12, 20, 46), depth);
  }
}

// A lighthouse on a rocky point, the tower's foot at (cx, foot); lit or dark lamp.
bool Lighthouse(double cx, double foot, double x, double y, bool night, bool sun_left,
                Colour& out) {
  const double top = foot - 19;
  // The lantern: a glowing glass room with a dark cap.
  if (y >= top - 6 && y < top - 2 && x > cx - 3 && x < cx + 3) {
    out = night ? Rgb8(255, 240, 170) : Rgb8(255, 220, 150);
    return true;
  }
  if (InPolygon({{cx - 4.5, top - 6}, {cx, top - 9.5}, {cx + 4.5, top - 6}}, x, y)) {
    out = Rgb8(60, 20, 20) * (night ? 0.4 : 1.0);
    return true;
  }
  if (y >= top - 2 && y < top && x > cx - 5 && x < cx + 5) {  // gallery
    out = Rgb8(40, 40, 46) * (night ? 0.4 : 1.0);
    return true;
  }
  const double half = 3.5 + 2.5 * (y - top) / (foot - top);
  if (y >= top && y < foot && x > cx - half && x < cx + half) {
    const bool red = int(dm::Floor((y - top) / 4.0)) % 2 == 0;
    Colour c = red ? Rgb8(200, 40, 40) : Rgb8(240, 236, 226);
    const double side = (x - cx) / half;  // -1 .. 1 across the tower
    const double light = sun_left ? 0.95 - 0.45 * (side + 1) / 2 : 0.5 + 0.45 * (side + 1) / 2;
    out = c * (light * (night ? 0.45 : 1.0));
    return true;
  }
  return false;
}

// The rocky point under the lighthouse: its top edge at x.
double RockTop(double cx, double foot, double x) {
  const double d = (x - cx) / 34.0;
  if (d * d >= 1) return 1e9;
  return foot - 1 + 9 * d * d + 1.8 * Fractal(x / 6.0, 1.5, 64, 3, 71);
}

// Where the rock meets the water, a little below the horizon and uneven.
double RockFoot(double horizon, double x) {
  return horizon + 2.5 + 1.2 * Noise(x / 4.0, 3.5, 256, 73);
}

Colour Rock(double x, double y, double light) {
  const double n = Fractal(x / 5.0, y / 4.0, 128, 4, 72);
  return Mix(Rgb8(40, 34, 36), Rgb8(120, 104, 96), dm::Clamp(0.5 + n, 0, 1)) * light;
}

// A small sailing boat, its waterline centred at (cx, wl), heeled by `tilt` (rows per column).
bool Boat(double cx, double wl, double tilt, double x, double y, double light, Colour& out) {
  const double ly = y - tilt * (x - cx);  // upright coordinates
  const double lx = x - cx;
  if (InPolygon({{-10, -3.5}, {10, -3.5}, {7, 0.5}, {-7, 0.5}}, lx, ly - wl)) {
    out = (ly - wl < -2.5 ? Rgb8(230, 220, 200) : Rgb8(90, 40, 30)) * light;
    return true;
  }
  if (lx > -0.6 && lx < 0.6 && ly - wl > -22 && ly - wl <= -3.5) {
    out = Rgb8(70, 50, 40) * light;
    return true;
  }
  if (InPolygon({{0.9, -21}, {0.9, -4.5}, {11, -4.5}}, lx, ly - wl)) {
    out = Rgb8(250, 244, 226) * (light * (0.8 + 0.2 * (ly - wl + 21) / 17));
    return true;
  }
  if (InPolygon({{-0.9, -19}, {-0.9, -4.5}, {-8, -4.5}}, lx, ly - wl)) {
    out = Rgb8(226, 216, 196) * (light * 0.85);
    return true;
  }
  return false;
}

// Distance to a jagged lightning bolt from the clouds down to the storm's horizon.
double BoltDistance(double x, double y) {
  static const struct Bolt {
    Point main[9], branch[4];
    Bolt() {
      double bx = 100;
      for (int i = 0; i < 9; ++i) {
        main[i] = {bx, 2.0 + i * 3.1};
        bx += 5.0 * (HashUnit(uint32_t(i), 61) - 0.5) + (i % 2 ? 2.2 : -1.4);
      }
      branch[0] = main[3];
      for (int i = 1; i < 4; ++i) {
        branch[i] = {branch[i - 1].x + 3.5 + 2 * HashUnit(uint32_t(i), 62), branch[i - 1].y + 2.6};
      }
    }
  } bolt;
  double d = 1e9;
  for (int i = 0; i + 1 < 9; ++i)
    d = std::min(d, SegmentDistance(bolt.main[i], bolt.main[i + 1], x, y));
  for (int i = 0; i + 1 < 4; ++i) {
    d = std::min(d, 1.6 * SegmentDistance(bolt.branch[i], bolt.branch[i + 1], x, y));
  }
  return d;
}

Colour PanelColour(int panel, double x, double y) {
  const Panel& p = kPanels[panel];
  const double h = p.horizon;
  Colour c;
  // Things standing on the water, drawn first.
  if (panel == 0) {
    Colour l;
    if (Lighthouse(46, 24, x, y, false, false, l)) return l;
    if (y >= RockTop(46, 24, x) && y < RockFoot(h, x)) return Rock(x, y, 0.8);
    if (Boat(96, 35, 0.0, x, y, 0.85, l)) return l;
  } else if (panel == 1) {
    Colour l;
    if (Boat(170, 34, 0.03, x, y, 1.0, l)) return l;
  } else if (panel == 2) {
    Colour l;
    const double wave = 3.0 * dm::Sin(x / 14.0) + 1.5 * dm::Sin(x / 5.0 + 1);
    if (Boat(200, 30 + 3.0 * dm::Sin(200 / 14.0), -0.12, x, y, 0.8, l)) return l;
    (void)wave;
  } else {
    Colour l;
    if (Lighthouse(266, 31, x, y, true, false, l)) return l;
    if (y >= RockTop(266, 31, x) && y < RockFoot(h, x)) return Rock(x, y, 0.35);
    if (Boat(214, 38, 0.0, x, y, 0.55, l)) {
      return l;
    }
  }
  double horizon = h;
  if (panel == 2) horizon += 2.0 * dm::Sin(x / 14.0) + 1.0 * dm::Sin(x / 5.0 + 1);
  if (y < horizon) {
    c = Sky(panel, y, h);
    // Sun, moon and their glow.
    double sx = 0, sy = 0, sr = 0;
    Colour disk;
    if (panel == 0) {
      sx = 250, sy = h - 1, sr = 6, disk = Rgb8(255, 236, 180);
    } else if (panel == 1) {
      sx = 70, sy = 9, sr = 4.5, disk = Rgb8(255, 255, 236);
    } else if (panel == 3) {
      sx = 60, sy = 13, sr = 4, disk = Rgb8(236, 236, 220);
    }
    if (sr > 0) {
      const double dx = (x - sx) / kAspect, dy = y - sy;
      const double d = dm::Sqrt(dx * dx + dy * dy);
      c = c + disk * (0.35 * dm::Exp(-d / (sr * 2.5)));
      if (d < sr) c = disk;
    }
    // Clouds.
    const double n = Fractal(x / 60.0, y / 9.0, 64, 5, 900 + uint32_t(panel));
    if (panel == 1) {
      const double puff = dm::SmoothStep(0.1, 0.35, n) * (1 - dm::SmoothStep(18, 26, y));
      const double lit =
          dm::Clamp(0.8 + 3 * (n - Fractal(x / 60.0, (y + 1.5) / 9.0, 64, 5, 901)), 0.6, 1.05);
      c = Mix(c, Rgb8(255, 255, 255) * lit, puff);
    } else if (panel == 2) {
      const double heavy = dm::SmoothStep(-0.2, 0.3, n);
      c = Mix(c, Mix(Rgb8(20, 22, 26), Rgb8(90, 96, 100), dm::Clamp(0.5 + n, 0, 1)), heavy * 0.9);
      // Lightning from the cloud to the sea, with a branch, and the flash it throws.
      const double d = BoltDistance(x, y);
      c = c * (1 + 0.6 * dm::Exp(-dm::Sqrt((x - 100) * (x - 100) + y * y * 4) / 40));
      c = c + Rgb8(230, 236, 255) * (dm::Exp(-d * d * 1.5) * 1.3 + 0.22 * dm::Exp(-d / 9));
    } else if (panel == 0) {
      const double streak =
          dm::SmoothStep(0.15, 0.5, n) * dm::SmoothStep(4, 10, y) * (1 - dm::SmoothStep(18, 24, y));
      c = Mix(c, Rgb8(255, 170, 150) * (0.7 + 0.3 * y / h), streak * 0.7);
    } else {
      // Stars and the lighthouse's beam.
      const int cx = int(x) / 3, cy = int(y) / 3;
      const uint32_t hs = Hash(uint32_t(cx), uint32_t(cy), 4040);
      if ((hs & 7) == 0) {
        const double px = cx * 3 + 1.5, py = cy * 3 + 1.5;
        const double d2 = (x - px) * (x - px) + (y - py) * (y - py);
        c = c + Rgb8(220, 230, 255) * (HashUnit(hs) * dm::Exp(-d2 * 2.0));
      }
    }
  } else {
    // The sea.
    const double depth = dm::Clamp((y - horizon) / (p.rows - horizon), 0, 1);
    c = SeaBase(panel, depth);
    const double z = 1 / (depth + 0.08);
    const double ripple = Fractal((x - 160) * z * 0.02, z * 2.2, 256, 3, 500 + uint32_t(panel));
    c = c * (0.85 + 0.3 * ripple);
    double path_x = -1, path_w = 0;
    Colour glitter;
    if (panel == 0) path_x = 250, path_w = 10 + 30 * depth, glitter = Rgb8(255, 200, 140);
    if (panel == 1) path_x = 70, path_w = 14 + 40 * depth, glitter = Rgb8(255, 255, 240);
    if (panel == 3) path_x = 60, path_w = 8 + 24 * depth, glitter = Rgb8(200, 210, 230);
    if (path_x >= 0) {
      const double g = dm::Exp(-((x - path_x) / path_w) * ((x - path_x) / path_w));
      c = c + glitter * (g * dm::SmoothStep(0.1, 0.5, ripple) * 0.8);
    }
    const double rock_cx = panel == 0 ? 46 : (panel == 3 ? 266 : -1000);
    if (panel == 0 || panel == 3) {  // the point's dark reflection
      const double above = horizon - RockTop(rock_cx, panel == 0 ? 24 : 31, x + 2 * ripple);
      if (above > 0 && y - horizon < above * 0.9 + 2) c = c * 0.5;
    }
    if (panel == 2) {
      const double crest = dm::SmoothStep(0.3, 0.6, ripple + 0.3 * Noise(x / 3.0, y / 1.5, 256, 9));
      c = Mix(c, Rgb8(170, 180, 176), crest * 0.6);
    }
  }
  if (panel == 2) {  // slanting rain over everything
    const double r = Noise((x + y * 0.5) / 1.2, y / 14.0, 256, 17);
    c = c + Rgb8(150, 160, 170) * (dm::SmoothStep(0.35, 0.6, r) * 0.35);
  }
  if (panel == 3) {  // the beam, from the lantern out over the sea to the left
    const double lx = 266, ly = 31 - 19 - 4;
    const double dx = lx - x, dy = (y - ly) * kAspect;
    if (dx > 0) {
      const double slope = dy / dx;  // the beam dips slightly towards the boat
      const double centre = 0.06, width = 0.05 + 0.0006 * dx;
      const double inside = dm::Exp(-((slope - centre) / width) * ((slope - centre) / width));
      // It fades out before the left edge, across which the picture runs on at the right.
      c = c +
          Rgb8(255, 240, 190) * (inside * 0.55 * dm::Exp(-dx / 260) * dm::SmoothStep(-10, 50, x));
    }
    const double d = dm::Sqrt((x - lx) * (x - lx) + (y - ly) * (y - ly) * kAspect * kAspect);
    c = c + Rgb8(255, 230, 160) * (0.8 * dm::Exp(-d / 4.0));
  }
  return c;
}

// The panel that owns picture row sy, and the row within it (the edge rows repeated outside).
Colour OwnedColour(double x, double sy) {
  for (const Strip& strip : kShared) {
    if (sy >= strip.first && sy < strip.end) return Colour{};
  }
  int i = 3;
  while (i > 0 && sy < kPanels[i].first_row) --i;
  const Panel& p = kPanels[i];
  const double y = dm::Clamp(sy - p.first_row, 0.0, p.rows - 1e-6);
  return PanelColour(i, x, y);
}

Colour PictureColour(double sx, double sy) {
  // Over the last 24 columns each row fades into what lies left of its first column, so that
  // column 319 runs on into column 0.
  const double x = sx - kShiftX;
  const double w = dm::SmoothStep(296, 320, sx);
  const Colour c = OwnedColour(x, sy);
  return w > 0 ? Mix(c, OwnedColour(x - 320, sy), w) : c;
}

}  // namespace

IndexedPicture PaintWarpWindowPicture() {
  const Image image = RenderImage(320, 200, 3, PictureColour);
  return ReduceWithBlack(image, 0.8);
}

}  // namespace art
