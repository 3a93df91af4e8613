// Three-component vectors for the small ray tracers of the pictures.
#pragma once

#include "tools/art/DetMath.h"

namespace art {

struct Vec {
  double x = 0, y = 0, z = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec operator-(Vec a) { return {-a.x, -a.y, -a.z}; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: x cross y gives +z, and swapping the arguments flips the sign.
inline Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec a) { return dm::Sqrt(Dot(a, a)); }
// The vector must not be zero, since its length is the divisor.
inline Vec Normalised(Vec a) { return a * (1.0 / Length(a)); }
// Needs n at unit length; d (1, -1, 0) against n (0, 1, 0) gives (1, 1, 0).
inline Vec Reflect(Vec d, Vec n) { return d - n * (2.0 * Dot(d, n)); }

}  // namespace art
