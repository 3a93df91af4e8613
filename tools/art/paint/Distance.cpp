// Squared distance transforms: one dimension at a time, as the lower envelope of parabolas.
#include "tools/art/paint/Distance.h"

#include "tools/art/DetMath.h"

namespace art {
namespace {

constexpr double kFar = 1e20;

// d[i] = min over j of (w (i - j))^2 + f[j].
void Envelope(const std::vector<double>& f, std::vector<double>& d, double w) {
  const int n = int(f.size());
  const double w2 = w * w;
  std::vector<int> v(static_cast<size_t>(n));
  std::vector<double> z(size_t(n) + 1);
  int k = 0;
  v[0] = 0;
  z[0] = -kFar;
  z[1] = kFar;
  for (int q = 1; q < n; ++q) {
    auto meet = [&](int p) {
      return ((f[size_t(q)] + w2 * q * q) - (f[size_t(p)] + w2 * p * p)) / (2.0 * w2 * (q - p));
    };
    double s = meet(v[size_t(k)]);
    while (s <= z[size_t(k)]) {  // z[0] is minus infinity, so this stops at k = 0
      --k;
      s = meet(v[size_t(k)]);
    }
    ++k;
    v[size_t(k)] = q;
    z[size_t(k)] = s;
    z[size_t(k) + 1] = kFar;
  }
  k = 0;
  d.resize(size_t(n));
  for (int q = 0; q < n; ++q) {
    while (z[size_t(k) + 1] < q) ++k;
    const int p = v[size_t(k)];
    d[size_t(q)] = w2 * (q - p) * (q - p) + f[size_t(p)];
  }
}

// Squared distance from every pixel to the nearest pixel where `inside` holds.
std::vector<double> SquaredDistance(const std::vector<bool>& inside, int width, int height,
                                    double row_scale) {
  std::vector<double> grid(size_t(width) * height);
  std::vector<double> f, d;
  for (int x = 0; x < width; ++x) {
    f.assign(size_t(height), 0);
    for (int y = 0; y < height; ++y) f[size_t(y)] = inside[size_t(y) * width + x] ? 0 : kFar;
    Envelope(f, d, row_scale);
    for (int y = 0; y < height; ++y) grid[size_t(y) * width + x] = d[size_t(y)];
  }
  for (int y = 0; y < height; ++y) {
    f.assign(grid.begin() + long(y) * width, grid.begin() + long(y + 1) * width);
    Envelope(f, d, 1.0);
    for (int x = 0; x < width; ++x) grid[size_t(y) * width + x] = d[size_t(x)];
  }
  return grid;
}

}  // namespace

std::vector<double> SignedDistance(const std::vector<uint8_t>& mask, int width, int height,
                                   uint8_t threshold, double row_scale) {
  std::vector<bool> in(mask.size()), out(mask.size());
  for (size_t i = 0; i < mask.size(); ++i) {
    in[i] = mask[i] >= threshold;
    out[i] = !in[i];
  }
  const std::vector<double> to_in = SquaredDistance(in, width, height, row_scale);
  const std::vector<double> to_out = SquaredDistance(out, width, height, row_scale);
  std::vector<double> sd(mask.size());
  for (size_t i = 0; i < mask.size(); ++i) {
    // Half a pixel either way puts the edge between the two pixels, not on one of them.
    sd[i] = in[i] ? -(dm::Sqrt(to_out[i]) - 0.5) : dm::Sqrt(to_in[i]) - 0.5;
  }
  return sd;
}

}  // namespace art
