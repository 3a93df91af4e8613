// Palette entries, ramps and the ordered-dither matrix.
#include "tools/art/paint/Colour.h"

#include <vector>

namespace art {

// Colours take three forms here: display-space doubles, linear light for luminance sums, and 6-bit
// palette bytes. LayRamp passes RampColour's results to Palette::Set, which rounds them through
// ToSixBit, so Get returns the rounded colour. LimitRedShare edits stored bytes in place, so it
// has to run after the entries are laid.
uint8_t ToSixBit(double v) { return uint8_t(dm::RoundToInt(dm::Clamp(v, 0, 1) * 63.0)); }

void Palette::Set(int index, Colour c) {
  bytes[3 * index] = ToSixBit(c.r);
  bytes[3 * index + 1] = ToSixBit(c.g);
  bytes[3 * index + 2] = ToSixBit(c.b);
}

Colour Palette::Get(int index) const {
  return {bytes[3 * index] / 63.0, bytes[3 * index + 1] / 63.0, bytes[3 * index + 2] / 63.0};
}

Colour RampColour(std::initializer_list<Stop> stops, double t) {
  const Stop* s = stops.begin();
  const size_t n = stops.size();
  if (t <= s[0].at) return s[0].colour;
  // Stops must be in rising order. With stops at 0, 0.4 and 1, t = 0.7 gives u = 0.3 / 0.6 = 0.5.
  // Two stops at one position make a hard step without dividing by zero.
  for (size_t i = 1; i < n; ++i) {
    if (t <= s[i].at) {
      const double u = (t - s[i - 1].at) / (s[i].at - s[i - 1].at);
      return Mix(s[i - 1].colour, s[i].colour, u);
    }
  }
  return s[n - 1].colour;
}

void LayRamp(Palette& palette, int first, int count, std::initializer_list<Stop> stops) {
  for (int i = 0; i < count; ++i) {
    // A single entry takes the ramp's start, avoiding 0 / 0.
    palette.Set(first + i, RampColour(stops, count == 1 ? 0.0 : double(i) / (count - 1)));
  }
}

double Linearised(double c) {
  c = dm::Clamp(c, 0, 1);
  return c <= 0.04045 ? c / 12.92 : dm::Pow((c + 0.055) / 1.055, 2.4);
}

double Encoded(double v) {
  v = dm::Clamp(v, 0, 1);
  return v <= 0.0031308 ? v * 12.92 : 1.055 * dm::Pow(v, 1 / 2.4) - 0.055;
}

namespace {
double LinearLuminance(double r, double g, double b) {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
}  // namespace

double RelativeLuminance(Colour c) {
  return LinearLuminance(Linearised(c.r), Linearised(c.g), Linearised(c.b));
}

Colour AtLuminance(Colour tint, double luminance) {
  const double r = Linearised(tint.r), g = Linearised(tint.g), b = Linearised(tint.b);
  const double own = LinearLuminance(r, g, b);
  if (luminance <= 0 || own <= 0) return {};
  const double k = luminance / own;
  double lr = r * k, lg = g * k, lb = b * k;
  const double top = lr > lg ? (lr > lb ? lr : lb) : (lg > lb ? lg : lb);
  if (top > 1) {
    // The brightest component is full: mix towards white until the luminance is reached.
    lr /= top;
    lg /= top;
    lb /= top;
    const double at = LinearLuminance(lr, lg, lb);
    // White has luminance 1 and luminance is linear in these components, so t lands exactly on the
    // target. Pure blue at 0.5 starts from 0.0722, giving t = 0.4278 / 0.9278, about 0.46.
    const double t = luminance >= 1 ? 1.0 : (luminance - at) / (1 - at);
    lr += (1 - lr) * t;
    lg += (1 - lg) * t;
    lb += (1 - lb) * t;
  }
  return {Encoded(lr), Encoded(lg), Encoded(lb)};
}

void LimitRedShare(Palette& palette, int first, int count, double share) {
  for (int i = first; i < first + count; ++i) {
    uint8_t* e = &palette.bytes[3 * i];
    for (int step = 0; step < 64; ++step) {
      const double r = Linearised(e[0] / 63.0), g = Linearised(e[1] / 63.0),
                   b = Linearised(e[2] / 63.0);
      if (r + g + b <= 0 || r < share * (r + g + b)) break;
      if (e[1] < 63) ++e[1];
      // Red is left alone; blue rises once per three passes, so the entry shifts mainly towards
      // green.
      if (step % 3 == 2 && e[2] < 63) ++e[2];
    }
  }
}

double Bayer(int x, int y) {
  static constexpr uint8_t kMatrix[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  // The half step centres the thresholds, 1/128 to 127/128, so they average 0.5.
  return (kMatrix[y & 7][x & 7] + 0.5) / 64.0;
}

int DitherLevel(double level, int count, int x, int y) {
  // Level 2.25 becomes 3 in the 16 of 64 cells whose threshold reaches 0.75, and 2 elsewhere.
  const int v = int(dm::Floor(level + Bayer(x, y)));
  return v < 0 ? 0 : (v >= count ? count - 1 : v);
}

}  // namespace art
