// Colours, images and palettes for the art: true colour in doubles (0 to 1 per component, in
// display space), 256-entry palettes of 6-bit components, ramps laid into a palette from colour
// stops, and the 8 x 8 ordered-dither matrix (periodic, so dithered textures stay seamless).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/art/DetMath.h"

namespace art {

struct Colour {
  double r = 0, g = 0, b = 0;
};
inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour operator-(Colour a, Colour b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Colour operator*(Colour a, double s) { return {a.r * s, a.g * s, a.b * s}; }
inline Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Colour Mix(Colour a, Colour b, double t) { return a + (b - a) * t; }
inline Colour Rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
inline Colour Clamped(Colour c) {
  return {dm::Clamp(c.r, 0, 1), dm::Clamp(c.g, 0, 1), dm::Clamp(c.b, 0, 1)};
}

// A true-colour picture, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<Colour> pixels;
  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h) {}
  Colour& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Colour& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A 256-entry palette with 6-bit components, as the records store it.
struct Palette {
  std::array<uint8_t, 768> bytes{};
  void Set(int index, Colour c);
  Colour Get(int index) const;  // as shown: 6-bit components widened to 0..1
};

// One palette component from 0..1, rounded to 6 bits.
uint8_t ToSixBit(double v);

struct Stop {
  double at;  // 0 to 1 along the ramp
  Colour colour;
};
// Fills entries first .. first+count-1 with the colour stops interpolated (smooth between stops).
void LayRamp(Palette& palette, int first, int count, std::initializer_list<Stop> stops);
// The colour of a ramp of stops at t (0..1).
Colour RampColour(std::initializer_list<Stop> stops, double t);

// Linear light. Colours here are sRGB-encoded; these give the linear value of a component, the
// encoding of a linear one, a colour's relative luminance (Rec. 709 weights, as the flash check
// measures it), and the colour of a tint's hue and saturation at a given relative luminance
// (towards white where the tint cannot reach it).
double Linearised(double srgb);
double Encoded(double linear);
double RelativeLuminance(Colour c);
Colour AtLuminance(Colour tint, double luminance);
// Raises green and blue of the entries first .. first+count-1 wherever red makes up `share` or
// more of the linear red + green + blue, so that no entry is a saturated red.
void LimitRedShare(Palette& palette, int first, int count, double share);

// The 8 x 8 ordered-dither threshold at (x, y), in [0, 1).
double Bayer(int x, int y);
// A shade level (0 .. count-1, fractional) dithered at (x, y) to a whole level in range.
int DitherLevel(double level, int count, int x, int y);

}  // namespace art
