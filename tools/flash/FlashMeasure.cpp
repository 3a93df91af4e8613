// Transitions are found per location with hysteresis: the value is followed from its last
// extreme, and a move of a whole step against the direction of the last transition is the next
// transition (the first may go either way). Each frame's transitions are kept for one window, so
// the number of transitions every location made in the last second, and how many locations reach
// each number, are updated as frames come and go.
#include "tools/flash/FlashMeasure.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace flash {
namespace {

constexpr float kWeightR = 0.2126f, kWeightG = 0.7152f, kWeightB = 0.0722f;

float Luminance(float r, float g, float b) { return kWeightR * r + kWeightG * g + kWeightB * b; }

// R - G - B where red makes up at least kRedShare of the light, else 0.
float RedValue(float r, float g, float b) {
  const float sum = r + g + b;
  if (sum <= 0 || r < kRedShare * sum) return 0;
  return r - g - b;
}

// Follows one location's value from its last extreme: returns +1 or -1 when `x` makes the next
// transition (and starts following from it), else 0. The first transition may go either way.
inline int NextTurn(float x, float step, bool darker_rule, float& ext, float& lo, float& hi,
                    int8_t& dir) {
  auto darker = [darker_rule](float v) { return !darker_rule || v < kDarkerBelow; };
  int turn = 0;
  if (dir == 0) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    if (x - lo >= step && darker(lo)) {
      turn = 1;
    } else if (hi - x >= step && darker(x)) {
      turn = -1;
    }
  } else if (dir > 0) {
    if (x > ext) {
      ext = x;
    } else if (ext - x >= step && darker(x)) {
      turn = -1;
    }
  } else {
    if (x < ext) {
      ext = x;
    } else if (x - ext >= step && darker(ext)) {
      turn = 1;
    }
  }
  if (turn != 0) {
    dir = int8_t(turn);
    ext = x;
  }
  return turn;
}

}  // namespace

float LinearFromSrgb(uint8_t c) {
  const double v = c / 255.0;
  return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

namespace {

// A frame from a linear colour per pixel, given by colour(i, rgb).
template <typename Colour>
LinearFrame Build(int width, int height, const Colour& colour) {
  LinearFrame f;
  f.width = width;
  f.height = height;
  const int columns = (width + kCellSide - 1) / kCellSide;
  const int rows = (height + kCellSide - 1) / kCellSide;
  f.luminance.resize(size_t(width) * height);
  f.red.resize(f.luminance.size());
  std::vector<double> sum(size_t(columns) * rows * 3, 0.0);
  for (int y = 0; y < height; ++y) {
    double* cell_row = &sum[size_t(y / kCellSide) * columns * 3];
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      float rgb[3];
      colour(i, rgb);
      f.luminance[i] = Luminance(rgb[0], rgb[1], rgb[2]);
      f.red[i] = RedValue(rgb[0], rgb[1], rgb[2]);
      double* s = cell_row + (x / kCellSide) * 3;
      s[0] += rgb[0];
      s[1] += rgb[1];
      s[2] += rgb[2];
    }
  }
  f.cell_luminance.resize(size_t(columns) * rows);
  f.cell_red.resize(f.cell_luminance.size());
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const size_t c = size_t(cy) * columns + cx;
      const double area = double(std::min(kCellSide, width - cx * kCellSide)) *
                          std::min(kCellSide, height - cy * kCellSide);
      const float r = float(sum[3 * c] / area), g = float(sum[3 * c + 1] / area),
                  b = float(sum[3 * c + 2] / area);
      f.cell_luminance[c] = Luminance(r, g, b);
      f.cell_red[c] = RedValue(r, g, b);
    }
  }
  return f;
}

}  // namespace

LinearFrame FromIndexed(int width, int height, const uint8_t* pixels,
                        const std::vector<uint8_t>& palette) {
  float lin[256][3] = {};
  for (size_t i = 0; i < 256 && 3 * i + 2 < palette.size(); ++i) {
    for (int c = 0; c < 3; ++c) lin[i][c] = LinearFromSrgb(palette[3 * i + c]);
  }
  return Build(width, height, [&](size_t i, float* rgb) {
    const float* e = lin[pixels[i]];
    rgb[0] = e[0];
    rgb[1] = e[1];
    rgb[2] = e[2];
  });
}

LinearFrame FromRgba(int width, int height, const uint8_t* rgba) {
  float lin[256];
  for (int c = 0; c < 256; ++c) lin[c] = LinearFromSrgb(uint8_t(c));
  return Build(width, height, [&](size_t i, float* rgb) {
    for (int c = 0; c < 3; ++c) rgb[c] = lin[rgba[4 * i + c]];
  });
}

namespace {

constexpr int kRays = 1024;

// Which ray each pixel lies on and how far out, for one frame size.
struct RayGeometry {
  int width = 0, height = 0, reach = 0;
  std::vector<uint16_t> ray, radius;  // per pixel
  // Per ray, the pixel at each whole radius, until the ray leaves the frame (-1 after).
  std::vector<int32_t> along;
};

RayGeometry MakeGeometry(int width, int height) {
  RayGeometry g;
  g.width = width;
  g.height = height;
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  g.reach = int(std::ceil(std::hypot(cx, cy))) + 1;
  g.ray.resize(size_t(width) * height);
  g.radius.resize(g.ray.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const double a = std::atan2(y - cy, x - cx);
      g.ray[i] = uint16_t(int(std::lround(a / (2 * M_PI) * kRays) + kRays) % kRays);
      g.radius[i] = uint16_t(std::lround(std::hypot(x - cx, y - cy)));
    }
  }
  g.along.assign(size_t(kRays) * g.reach, -1);
  for (int k = 0; k < kRays; ++k) {
    const double a = 2 * M_PI * k / kRays;
    for (int r = 0; r < g.reach; ++r) {
      const long x = std::lround(cx + r * std::cos(a)), y = std::lround(cy + r * std::sin(a));
      if (x < 0 || y < 0 || x >= width || y >= height) break;
      g.along[size_t(k) * g.reach + r] = int32_t(y * width + x);
    }
  }
  return g;
}

const RayGeometry& GeometryFor(int width, int height) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<RayGeometry>> made;
  std::lock_guard<std::mutex> hold(lock);
  for (const auto& g : made) {
    if (g->width == width && g->height == height) return *g;
  }
  made.push_back(std::make_unique<RayGeometry>(MakeGeometry(width, height)));
  return *made.back();
}

}  // namespace

double StripeShare(const LinearFrame& f) {
  if (f.width <= 0 || f.height <= 0) return 0;
  const RayGeometry& g = GeometryFor(f.width, f.height);
  // Per ray, 1 at each radius that lies on a pattern.
  std::vector<uint8_t> striped(size_t(kRays) * g.reach, 0);
  std::vector<int> turns;
  for (int k = 0; k < kRays; ++k) {
    const int32_t* along = &g.along[size_t(k) * g.reach];
    // Transitions outward along the ray, with the hysteresis of the flash measure.
    turns.clear();
    float ext = 0, lo = 0, hi = 0;
    int8_t dir = 0;
    for (int r = 0; r < g.reach && along[r] >= 0; ++r) {
      const float x = f.luminance[size_t(along[r])];
      if (r == 0) {
        ext = lo = hi = x;
      } else if (NextTurn(x, kLuminanceStep, true, ext, lo, hi, dir) != 0) {
        turns.push_back(r);
      }
    }
    // Runs of transitions no more than a stripe's width apart; a run of n transitions bounds
    // n - 1 stripes, (n - 1) / 2 pairs.
    size_t first = 0;
    for (size_t i = 1; i <= turns.size(); ++i) {
      if (i < turns.size() && turns[i] - turns[i - 1] <= kStripeWidth) continue;
      if (int(i - first - 1) / 2 > kStripePairs) {
        for (int r = turns[first]; r <= turns[i - 1]; ++r) striped[size_t(k) * g.reach + r] = 1;
      }
      first = i;
    }
  }
  size_t covered = 0;
  for (size_t i = 0; i < g.ray.size(); ++i) {
    covered += striped[size_t(g.ray[i]) * g.reach + g.radius[i]];
  }
  return double(covered) / double(g.ray.size());
}

double SecondFigures::Worst() const {
  return std::max(std::max(cells, pixels), std::max(red_cells, red_pixels));
}

// One measure over a set of locations: their transitions, and the counts in the last window.
struct FlashMeter::Measure {
  Measure(size_t locations, int window, float step, bool darker_rule)
      : step(step),
        darker_rule(darker_rule),
        ext(locations),
        lo(locations),
        hi(locations),
        dir(locations, 0),
        count(locations, 0),
        reached(size_t(window) + 1, 0),
        recent(size_t(window)) {
    reached[0] = int(locations);
  }

  // The next frame's values; `first` starts every location afresh.
  void Feed(const float* v, bool first) {
    std::vector<int32_t>& leaving = recent[head];
    for (int32_t i : leaving) --reached[count[i]--];
    leaving.clear();
    for (size_t i = 0; i < count.size(); ++i) {
      const float x = v[i];
      if (first) {
        ext[i] = lo[i] = hi[i] = x;
        dir[i] = 0;
        continue;
      }
      if (NextTurn(x, step, darker_rule, ext[i], lo[i], hi[i], dir[i]) != 0) {
        ++reached[++count[i]];
        leaving.push_back(int32_t(i));
      }
    }
    head = (head + 1) % recent.size();
  }

  // Flashes in the window that at least a quarter of the locations reach.
  double QuarterRate() const {
    const double needed = kScreenShare * double(count.size());
    // reached[k] is the number of locations with at least k transitions in the window.
    for (size_t k = reached.size() - 1; k > 0; --k) {
      if (reached[k] >= needed) return k / 2.0;
    }
    return 0;
  }

  float step;
  bool darker_rule;
  std::vector<float> ext, lo, hi;
  std::vector<int8_t> dir;
  std::vector<uint16_t> count;               // transitions in the window, per location
  std::vector<int> reached;                  // locations with at least k transitions
  std::vector<std::vector<int32_t>> recent;  // each frame's transitions, for one window
  size_t head = 0;
};

FlashMeter::FlashMeter(int window) : window_(std::max(window, 1)) {}
FlashMeter::~FlashMeter() = default;

void FlashMeter::Break() { width_ = height_ = 0; }

void FlashMeter::Start(int width, int height) {
  width_ = width;
  height_ = height;
  const size_t cells =
      size_t((width + kCellSide - 1) / kCellSide) * size_t((height + kCellSide - 1) / kCellSide);
  const size_t pixels = size_t(width) * height;
  measures_[0] = std::make_unique<Measure>(cells, window_, kLuminanceStep, true);
  measures_[1] = std::make_unique<Measure>(pixels, window_, kLuminanceStep, true);
  measures_[2] = std::make_unique<Measure>(cells, window_, kRedStep, false);
  measures_[3] = std::make_unique<Measure>(pixels, window_, kRedStep, false);
}

SecondFigures FlashMeter::Add(const LinearFrame& f) {
  const bool first = f.width != width_ || f.height != height_ || !measures_[0];
  if (first) Start(f.width, f.height);
  measures_[0]->Feed(f.cell_luminance.data(), first);
  measures_[1]->Feed(f.luminance.data(), first);
  measures_[2]->Feed(f.cell_red.data(), first);
  measures_[3]->Feed(f.red.data(), first);
  return {measures_[0]->QuarterRate(), measures_[1]->QuarterRate(), measures_[2]->QuarterRate(),
          measures_[3]->QuarterRate()};
}

}  // namespace flash
