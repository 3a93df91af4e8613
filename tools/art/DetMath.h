// Elementary functions built from IEEE add, multiply, divide and square root only, so the art
// comes out bit for bit the same whatever the C library: sine, cosine, arc tangent, exponential,
// logarithm and power, plus rounding helpers. Accurate to a few units in the last place, which
// is far more than 8-bit pixels need; what matters is that every machine computes the same bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace art::dm {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 6.28318530717958647692;

inline double Floor(double x) { return std::floor(x); }  // exact in IEEE arithmetic
inline double Sqrt(double x) { return std::sqrt(x); }    // correctly rounded by IEEE
inline int RoundToInt(double x) { return static_cast<int>(std::floor(x + 0.5)); }
inline double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline double Fract(double x) { return x - std::floor(x); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double SmoothStep(double e0, double e1, double x) {
  const double t = Clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

namespace detail {
// sin and cos on [-pi/4, pi/4] by their Taylor series (terms to x^15 / x^16).
inline double SinKernel(double x) {
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 7; ++n) {
    term *= -x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
inline double CosKernel(double x) {
  const double x2 = x * x;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 8; ++n) {
    term *= -x2 / double((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}
}  // namespace detail

// Sine of x (radians). Reduction by quarter turns; fine for the |x| < 1e6 the art uses.
inline double Sin(double x) {
  const double q = std::floor(x / (kPi / 2) + 0.5);
  const double r = x - q * (kPi / 2);
  const int quadrant = static_cast<int>(static_cast<int64_t>(q) & 3);
  switch (quadrant) {
    case 0:
      return detail::SinKernel(r);
    case 1:
      return detail::CosKernel(r);
    case 2:
      return -detail::SinKernel(r);
    default:
      return -detail::CosKernel(r);
  }
}
inline double Cos(double x) { return Sin(x + kPi / 2); }

// Arc tangent on [0, 1] by argument halving and the odd series.
inline double AtanUnit(double x) {
  // atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))): two halvings bring x below 0.2.
  double scale = 1.0;
  for (int i = 0; i < 2; ++i) {
    x = x / (1.0 + std::sqrt(1.0 + x * x));
    scale *= 2.0;
  }
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 12; ++n) {
    term *= -x2;
    sum += term / double(2 * n + 1);
  }
  return scale * sum;
}
// The angle of (x, y) in (-pi, pi], as atan2(y, x).
inline double Atan2(double y, double x) {
  if (x == 0.0 && y == 0.0) return 0.0;
  const double ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
  double a = ay <= ax ? AtanUnit(ay / ax) : kPi / 2 - AtanUnit(ax / ay);
  if (x < 0) a = kPi - a;
  return y < 0 ? -a : a;
}

// e^x for |x| < 700.
inline double Exp(double x) {
  const double k = std::floor(x / 0.69314718055994530942 + 0.5);
  const double r = x - k * 0.69314718055994530942;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 16; ++n) {
    term *= r / double(n);
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

// Natural logarithm for x > 0.
inline double Log(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double term = s, sum = s;
  for (int n = 1; n <= 14; ++n) {
    term *= s2;
    sum += term / double(2 * n + 1);
  }
  return 2.0 * sum + double(e) * 0.69314718055994530942;
}

// x^y for x > 0 (and 0^y = 0 for y > 0).
inline double Pow(double x, double y) {
  if (x <= 0.0) return 0.0;
  return Exp(y * Log(x));
}

}  // namespace art::dm
