// The K-weighting filters, the 100 ms block powers and the gated measures built on them.
#include "tools/s3m/Loudness.h"

#include <algorithm>
#include <cmath>

namespace s3m {
namespace {

// Filters each channel, stores the summed power of every full 100 ms block once in the
// constructor, and answers all later queries from those blocks. Frame ranges are narrowed to the
// whole blocks inside them, then covered by windows that advance one block at a time. Averages and
// gates are formed on power, and Lufs converts the result to a level. A result of -200 stands for
// silence or for a range without a usable window.
constexpr size_t kMomentaryBlocks = 4;   // 400 ms
constexpr size_t kShortTermBlocks = 30;  // 3 s

struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  double Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value must be moved on before the newer one is overwritten.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The standard's two stages at 48 kHz: the head's high shelf, then the low-frequency roll-off.
Biquad Shelf() {
  return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
          0.73248077421585};
}
Biquad HighPass() { return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}; }

// Takes a copy because it sorts, and needs at least one value. It interpolates between neighbours:
// for five values, p = 0.95 gives position 3.8, four fifths of the way from values[3] to
// values[4].
double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const double at = p * static_cast<double>(values.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

}  // namespace

double Lufs(double power) { return power > 0.0 ? -0.691 + 10.0 * std::log10(power) : -200.0; }

Loudness::Loudness(const Rendering& rendering) {
  Biquad shelf[2] = {Shelf(), Shelf()};
  Biquad high[2] = {HighPass(), HighPass()};
  const size_t frames = rendering.FrameCount();
  double sum = 0.0;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      const double x = rendering.frames[2 * f + c] / 32768.0;
      // Filter state runs on across block boundaries; resetting it per block would add a transient
      // to each.
      const double y = high[c].Step(shelf[c].Step(x));
      sum += y * y;
    }
    // Frames after the last full block are dropped.
    if ((f + 1) % kBlockFrames == 0) {
      blocks_.push_back(sum / kBlockFrames);
      sum = 0.0;
    }
  }
}

double Loudness::Mean(size_t first_block, size_t blocks) const {
  double sum = 0.0;
  for (size_t b = first_block; b < first_block + blocks; ++b) sum += blocks_[b];
  return blocks > 0 ? sum / static_cast<double>(blocks) : 0.0;
}

double Loudness::ShortTerm(size_t last) const {
  // A `last` past the end is clamped. For last = 99 the window is blocks 70 to 99; for last = 9 it
  // is blocks 0 to 9.
  const size_t end = std::min(last + 1, blocks_.size());
  const size_t first = end > kShortTermBlocks ? end - kShortTermBlocks : 0;
  return Lufs(Mean(first, end - first));
}

double Loudness::Integrated(size_t first, size_t count) const {
  // Rounds the start up and the end down: first = 5000 and count = 48000 give blocks 2 to 10,
  // hence six overlapping 400 ms windows.
  const size_t begin = (first + kBlockFrames - 1) / kBlockFrames;
  const size_t end = std::min((first + count) / kBlockFrames, blocks_.size());
  std::vector<double> windows;
  for (size_t b = begin; b + kMomentaryBlocks <= end; ++b) {
    const double power = Mean(b, kMomentaryBlocks);
    if (Lufs(power) > -70.0) windows.push_back(power);
  }
  if (windows.empty()) return -200.0;
  double sum = 0.0;
  for (double power : windows) sum += power;
  const double gate = Lufs(sum / static_cast<double>(windows.size())) - 10.0;
  double kept = 0.0;
  size_t n = 0;
  for (double power : windows) {
    if (Lufs(power) > gate) {
      kept += power;
      ++n;
    }
  }
  // n cannot be 0 here, because the loudest window is at least the mean and so passes a gate 10 LU
  // below it.
  return Lufs(kept / static_cast<double>(n));
}

std::vector<double> Loudness::ShortTerms(size_t first, size_t count) const {
  const size_t begin = (first + kBlockFrames - 1) / kBlockFrames;
  const size_t end = std::min((first + count) / kBlockFrames, blocks_.size());
  std::vector<double> values;
  for (size_t b = begin; b + kShortTermBlocks <= end; ++b) {
    values.push_back(Lufs(Mean(b, kShortTermBlocks)));
  }
  return values;
}

double Loudness::Range(size_t first, size_t count) const {
  std::vector<double> values;
  double sum = 0.0;
  for (double value : ShortTerms(first, count)) {
    if (value > -70.0) {
      values.push_back(value);
      // Undoes Lufs, so that the gate rests on mean power and not on a mean of decibels.
      sum += std::pow(10.0, (value + 0.691) / 10.0);
    }
  }
  if (values.empty()) return 0.0;
  const double gate = Lufs(sum / static_cast<double>(values.size())) - 20.0;
  // The loudest value survives this gate, so Percentile gets a filled list.
  std::erase_if(values, [gate](double value) { return value <= gate; });
  return Percentile(values, 0.95) - Percentile(values, 0.10);
}

double Loudness::MaxShortTerm(size_t first, size_t count) const {
  const std::vector<double> values = ShortTerms(first, count);
  return values.empty() ? -200.0 : *std::max_element(values.begin(), values.end());
}

double Loudness::MedianShortTerm(size_t first, size_t count) const {
  const std::vector<double> values = ShortTerms(first, count);
  return values.empty() ? -200.0 : Percentile(values, 0.5);
}

}  // namespace s3m
