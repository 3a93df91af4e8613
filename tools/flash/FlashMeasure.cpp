// Transitions are found per location with hysteresis: the value is followed from its last
// extreme, and a move of a whole step against the direction of the last transition is the next
// transition (the first may go either way). Each frame's transitions are kept for one window, so
// the number of transitions every location made in the last second, and how many locations reach
// each number, are updated as frames come and go.
#include "tools/flash/FlashMeasure.h"

#include <algorithm>
#include <cmath>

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

  bool Darker(float v) const { return !darker_rule || v < kDarkerBelow; }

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
      int8_t turn = 0;
      if (dir[i] == 0) {
        lo[i] = std::min(lo[i], x);
        hi[i] = std::max(hi[i], x);
        if (x - lo[i] >= step && Darker(lo[i])) {
          turn = 1;
        } else if (hi[i] - x >= step && Darker(x)) {
          turn = -1;
        }
      } else if (dir[i] > 0) {
        if (x > ext[i]) {
          ext[i] = x;
        } else if (ext[i] - x >= step && Darker(x)) {
          turn = -1;
        }
      } else {
        if (x < ext[i]) {
          ext[i] = x;
        } else if (x - ext[i] >= step && Darker(ext[i])) {
          turn = 1;
        }
      }
      if (turn != 0) {
        dir[i] = turn;
        ext[i] = x;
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
