// Integer hashing, gradient noise with a quintic fade, and cellular noise, all periodic.
#include "tools/art/paint/Noise.h"

#include "tools/art/DetMath.h"

namespace art {
namespace {

// Makes repeatable pseudo-random patterns from an integer hash. Lattice coordinates go through
// Wrap before they are hashed, while offsets and distances use the unwrapped ones, so cells one
// period apart look the same and no seam shows. Noise blends four Corner values, Fractal stacks
// Noise at rising frequencies, and Cells scatters one point per cell.
int Wrap(int i, int period) {
  const int m = i % period;
  return m < 0 ? m + period : m;
}

// Slope and curvature are zero at t = 0 and t = 1, so neighbouring cells join without visible
// creases.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Sixteen unit gradients around the circle.
struct Gradients {
  double x[16], y[16];
  Gradients() {
    for (int i = 0; i < 16; ++i) {
      x[i] = dm::Cos(dm::kTwoPi * i / 16.0);
      y[i] = dm::Sin(dm::kTwoPi * i / 16.0);
    }
  }
};
const Gradients& TheGradients() {
  // Built on the first call and only read afterwards.
  static const Gradients g;
  return g;
}

double Corner(int ix, int iy, double fx, double fy, uint32_t seed) {
  const uint32_t h = Hash(uint32_t(ix), uint32_t(iy), seed) & 15;
  const Gradients& g = TheGradients();
  return g.x[h] * fx + g.y[h] * fy;
}

}  // namespace

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// The top 24 bits over 2^24: the largest result is 16777215/16777216, just below 1.
double HashUnit(uint32_t a, uint32_t b, uint32_t c) { return (Hash(a, b, c) >> 8) / 16777216.0; }

double Noise(double x, double y, int period, uint32_t seed) {
  const double fx0 = dm::Floor(x), fy0 = dm::Floor(y);
  const int x0 = int(fx0), y0 = int(fy0);
  const double fx = x - fx0, fy = y - fy0;
  const int ax = Wrap(x0, period), bx = Wrap(x0 + 1, period);
  const int ay = Wrap(y0, period), by = Wrap(y0 + 1, period);
  const double n00 = Corner(ax, ay, fx, fy, seed);
  const double n10 = Corner(bx, ay, fx - 1, fy, seed);
  const double n01 = Corner(ax, by, fx, fy - 1, seed);
  const double n11 = Corner(bx, by, fx - 1, fy - 1, seed);
  const double u = Fade(fx), v = Fade(fy);
  // With unit gradients the blend peaks near 0.707, so the square root of 2 stretches it to about
  // 1.
  return 1.4142 * dm::Mix(dm::Mix(n00, n10, u), dm::Mix(n01, n11, u), v);
}

double Fractal(double x, double y, int period, int octaves, uint32_t seed, double gain) {
  double sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave has its own seed, so their lattices do not repeat the same pattern.
    sum += amplitude * Noise(x, y, period, seed + uint32_t(o) * 101u);
    total += amplitude;
    amplitude *= gain;
    x *= 2;
    y *= 2;
    // The period doubles along with the coordinates, so all octaves repeat over the same stretch:
    // 8 cells become 16 cells of half the size.
    period *= 2;
  }
  return sum / total;
}

CellDistances Cells(double x, double y, int period, uint32_t seed, double jitter) {
  const double fx0 = dm::Floor(x), fy0 = dm::Floor(y);
  const int x0 = int(fx0), y0 = int(fy0);
  double px[25], py[25];
  uint32_t id[25];
  int n = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const int cx = Wrap(x0 + dx, period), cy = Wrap(y0 + dy, period);
      // The hash takes the wrapped cell but the position takes the unwrapped one, which keeps
      // distances right across the seam. A jitter of 0.9 holds the point between 0.05 and 0.95 of
      // its cell.
      px[n] = fx0 + dx + 0.5 + jitter * (HashUnit(uint32_t(cx), uint32_t(cy), seed) - 0.5);
      py[n] = fy0 + dy + 0.5 + jitter * (HashUnit(uint32_t(cx), uint32_t(cy), seed + 7) - 0.5);
      id[n] = Hash(uint32_t(cx), uint32_t(cy), seed + 13);
      ++n;
    }
  }
  CellDistances out{1e9, 1e9, 1e9, 0};
  int nearest = 0;
  for (int k = 0; k < n; ++k) {
    const double d = dm::Sqrt((px[k] - x) * (px[k] - x) + (py[k] - y) * (py[k] - y));
    if (d < out.nearest) {
      out.second = out.nearest;
      out.nearest = d;
      nearest = k;
    } else if (d < out.second) {
      out.second = d;
    }
  }
  out.cell_id = id[nearest];
  // The border with each other cell is the bisector between the two points.
  for (int k = 0; k < n; ++k) {
    if (k == nearest) continue;
    const double ax = px[k] - px[nearest], ay = py[k] - py[nearest];
    const double len = dm::Sqrt(ax * ax + ay * ay);
    if (len < 1e-9) continue;
    const double mx = (px[k] + px[nearest]) * 0.5, my = (py[k] + py[nearest]) * 0.5;
    // The way from the sample to the midpoint, measured along the line between the two points. For
    // points at 0 and 2 on one axis and a sample at 0.5, it is (1 - 0.5) * 2 / 2 = 0.5.
    const double d = ((mx - x) * ax + (my - y) * ay) / len;
    if (d < out.edge) out.edge = d;
  }
  return out;
}

}  // namespace art
