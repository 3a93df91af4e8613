// Median cut + k-means palette choice and the dithered remap.
#include "tools/art/paint/Quantize.h"

#include <algorithm>
#include <unordered_map>

namespace art {
namespace {

// One occupied cell of the colour histogram. A bin is created only when a pixel falls into it, so
// count is at least 1 and dividing the sums by it gives the mean of the exact colours, not the
// rounded 6-bit one.
struct Bin {
  int r = 0, g = 0, b = 0;  // 6-bit colour
  int64_t count = 0;
  int64_t sr = 0, sg = 0, sb = 0;  // sums of components in 1/4096 units
};

// Weights for red, green and blue. Distance applies them to squared differences, the box functions
// to plain ranges: a green difference of 10 costs 400, the same in blue 200.
constexpr int kWeights[3] = {3, 4, 2};

int64_t Distance(int64_t r1, int64_t g1, int64_t b1, int64_t r2, int64_t g2, int64_t b2) {
  return kWeights[0] * (r1 - r2) * (r1 - r2) + kWeights[1] * (g1 - g2) * (g1 - g2) +
         kWeights[2] * (b1 - b2) * (b1 - b2);
}

// Of the entries (r[k], g[k], b[k]), the index of the one nearest to (cr, cg, cb); the first of
// equally near ones.
template <typename T>
size_t NearestEntry(int64_t cr, int64_t cg, int64_t cb, const std::vector<T>& r,
                    const std::vector<T>& g, const std::vector<T>& b) {
  size_t best = 0;
  int64_t best_d = INT64_MAX;
  for (size_t k = 0; k < r.size(); ++k) {
    const int64_t d = Distance(cr, cg, cb, r[k], g[k], b[k]);
    // Strictly less, so ties keep the lower index; an empty list gives 0.
    if (d < best_d) {
      best_d = d;
      best = k;
    }
  }
  return best;
}

struct Box {
  size_t begin = 0, end = 0;  // range of bins
  int64_t score = 0;
  static int64_t Score(const std::vector<Bin>& bins, size_t begin, size_t end) {
    // Weighted spread: count times the widest component range.
    int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
    int64_t count = 0;
    for (size_t i = begin; i < end; ++i) {
      const int c[3] = {bins[i].r, bins[i].g, bins[i].b};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
      count += bins[i].count;
    }
    int64_t range = 0;
    for (int k = 0; k < 3; ++k) range = std::max<int64_t>(range, (hi[k] - lo[k]) * kWeights[k]);
    // A single bin cannot be split. The -1 keeps such a box from being picked, while two or more
    // bins always differ in some component and score above 0.
    if (end - begin < 2) return -1;
    // Square root of the count keeps small, distinct areas from losing all their colours.
    int64_t root = 1;
    while (root * root < count) ++root;
    // The root is rounded up: a count of 10 gives 4, so a widest weighted range of 30 scores 120.
    return range * root;
  }
};

int WidestAxis(const std::vector<Bin>& bins, const Box& box) {
  int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
  for (size_t i = box.begin; i < box.end; ++i) {
    const int c[3] = {bins[i].r, bins[i].g, bins[i].b};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  int axis = 0;
  int64_t best = -1;
  for (int k = 0; k < 3; ++k) {
    // On equal weighted ranges the earlier axis wins, red before green before blue.
    if ((hi[k] - lo[k]) * kWeights[k] > best) {
      best = (hi[k] - lo[k]) * kWeights[k];
      axis = k;
    }
  }
  return axis;
}

int Component(const Bin& bin, int axis) { return axis == 0 ? bin.r : (axis == 1 ? bin.g : bin.b); }

// Out-of-range components are clamped first, so the result lies in 0..4095 and 1.0 becomes 4095.
int Fixed(double v) { return dm::RoundToInt(dm::Clamp(v, 0, 1) * 4095.0); }

// Palette entries first..first+count-1 in 1/4096 units, and the nearest of them to a colour.
struct FixedPalette {
  FixedPalette(const Palette& palette, int first, int count)
      : r(static_cast<size_t>(count)), g(r), b(r) {
    for (size_t k = 0; k < r.size(); ++k) {
      const Colour c = palette.Get(first + int(k));
      r[k] = Fixed(c.r);
      g[k] = Fixed(c.g);
      b[k] = Fixed(c.b);
    }
  }
  // The index counts from 0 within the range, so callers add `first` to get the palette entry.
  int Nearest(int cr, int cg, int cb) const { return int(NearestEntry(cr, cg, cb, r, g, b)); }
  std::vector<int> r, g, b;
};

}  // namespace

void ChoosePalette(const Image& image, const std::vector<uint8_t>* mask, Palette& palette,
                   int first, int count) {
  // Histogram of 6-bit colours, keeping the sums of the full-precision values.
  std::vector<int32_t> slot(64 * 64 * 64, -1);
  std::vector<Bin> bins;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (mask && (*mask)[i] == 0) continue;
    const Colour c = Clamped(image.pixels[i]);
    const int r = dm::RoundToInt(c.r * 63), g = dm::RoundToInt(c.g * 63),
              b = dm::RoundToInt(c.b * 63);
    // Six bits per component give keys 0 to 262143, which matches the size of `slot`; -1 there
    // means the colour has no bin yet.
    const int key = (r << 12) | (g << 6) | b;
    if (slot[key] < 0) {
      slot[key] = int32_t(bins.size());
      bins.push_back({r, g, b, 0, 0, 0, 0});
    }
    Bin& bin = bins[size_t(slot[key])];
    bin.count += 1;
    bin.sr += Fixed(c.r);
    bin.sg += Fixed(c.g);
    bin.sb += Fixed(c.b);
  }
  // With no pixels selected the palette is left as it was; the code below relies on having at
  // least one bin.
  if (bins.empty()) return;
  // Median cut.
  std::vector<Box> boxes{{0, bins.size(), Box::Score(bins, 0, bins.size())}};
  while (int(boxes.size()) < count) {
    size_t pick = 0;
    int64_t best = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const int64_t s = boxes[i].score;
      if (s > best) {
        best = s;
        pick = i;
      }
    }
    // Every box is down to one bin: there are fewer distinct 6-bit colours than entries asked for.
    if (best <= 0) break;
    Box box = boxes[pick];
    const int axis = WidestAxis(bins, box);
    // Sorting reorders bins only inside this box, so the index ranges of the other boxes stay
    // valid.
    std::stable_sort(
        bins.begin() + long(box.begin), bins.begin() + long(box.end),
        [axis](const Bin& a, const Bin& b) { return Component(a, axis) < Component(b, axis); });
    int64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += bins[i].count;
    int64_t run = 0;
    size_t cut = box.begin + 1;
    // Cuts where half the pixels are reached, leaving at least one bin on each side. Counts 5, 1,
    // 1, 1 cut after the first bin (2 * 5 >= 8); counts 1, 1, 1, 5 never reach half and cut before
    // the last.
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      run += bins[i].count;
      cut = i + 1;
      if (2 * run >= total) break;
    }
    boxes[pick] = {box.begin, cut, Box::Score(bins, box.begin, cut)};
    boxes.push_back({cut, box.end, Box::Score(bins, cut, box.end)});
  }
  // Box means, then k-means rounds over the bins.
  std::vector<int64_t> cr(boxes.size()), cg(boxes.size()), cb(boxes.size());
  for (size_t k = 0; k < boxes.size(); ++k) {
    int64_t n = 0, r = 0, g = 0, b = 0;
    for (size_t i = boxes[k].begin; i < boxes[k].end; ++i) {
      n += bins[i].count;
      r += bins[i].sr;
      g += bins[i].sg;
      b += bins[i].sb;
    }
    cr[k] = r / n;
    cg[k] = g / n;
    cb[k] = b / n;
  }
  // From here the boxes serve only as starting centres. Each round assigns whole bins by their
  // mean colour, then moves each centre to the mean of what it received.
  for (int round = 0; round < 6; ++round) {
    std::vector<int64_t> n(boxes.size()), r(boxes.size()), g(boxes.size()), b(boxes.size());
    for (const Bin& bin : bins) {
      const int64_t br = bin.sr / bin.count, bg = bin.sg / bin.count, bb = bin.sb / bin.count;
      const size_t best = NearestEntry(br, bg, bb, cr, cg, cb);
      n[best] += bin.count;
      r[best] += bin.sr;
      g[best] += bin.sg;
      b[best] += bin.sb;
    }
    for (size_t k = 0; k < boxes.size(); ++k) {
      // A centre that attracted no bins keeps its colour, which also avoids dividing by zero.
      if (n[k] == 0) continue;
      cr[k] = r[k] / n[k];
      cg[k] = g[k] / n[k];
      cb[k] = b[k] / n[k];
    }
  }
  // Darkest first, so palettes read as ramps.
  std::vector<size_t> order(boxes.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return 3 * cr[a] + 6 * cg[a] + cb[a] < 3 * cr[b] + 6 * cg[b] + cb[b];
  });
  for (int k = 0; k < count; ++k) {
    // When there are fewer colours than entries, the brightest fills the rest: two colours for
    // four entries give 0, 1, 1, 1.
    const size_t j = order[size_t(std::min(k, int(order.size()) - 1))];
    palette.Set(first + k, {cr[j] / 4095.0, cg[j] / 4095.0, cb[j] / 4095.0});
  }
}

void Remap(const Image& image, const std::vector<uint8_t>* mask, const Palette& palette, int first,
           int count, double strength, std::vector<uint8_t>& pixels) {
  const int w = image.width, h = image.height;
  // Masked-out pixels are never written, so a buffer already of this size keeps its values there
  // and several masked calls can fill one picture.
  pixels.resize(size_t(w) * h);
  const FixedPalette fixed(palette, first, count);
  std::unordered_map<uint64_t, int> cache;
  auto nearest = [&](int r, int g, int b) {
    // The offset makes negative components positive. After the clamps below they span 7168 to
    // 13311, so each fits its own 16 bits of the key.
    const uint64_t key =
        (uint64_t(r + 8192) << 32) | (uint64_t(g + 8192) << 16) | uint64_t(b + 8192);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const int best = fixed.Nearest(r, g, b);
    cache.emplace(key, best);
    return best;
  };
  // Errors of this row and the next, in 1/4096 units, with a margin of one pixel each side.
  std::vector<int> err_now(size_t(w + 2) * 3), err_next(size_t(w + 2) * 3);
  for (int y = 0; y < h; ++y) {
    // After the swap this row still holds errors already used; they must be cleared before new
    // ones are added.
    std::fill(err_next.begin(), err_next.end(), 0);
    const bool left_to_right = (y & 1) == 0;
    for (int step = 0; step < w; ++step) {
      const int x = left_to_right ? step : w - 1 - step;
      const size_t i = size_t(y) * w + x;
      // Error that was diffused into a skipped pixel is dropped, so colours do not bleed across
      // the mask.
      if (mask && (*mask)[i] == 0) continue;
      const Colour c = Clamped(image.pixels[i]);
      const size_t e = size_t(x + 1) * 3;
      // Carried error may push a component a quarter of the range past either end, but no further,
      // which stops it piling up where the palette cannot match the colour.
      const int r = std::clamp(Fixed(c.r) + err_now[e], -1024, 5119);
      const int g = std::clamp(Fixed(c.g) + err_now[e + 1], -1024, 5119);
      const int b = std::clamp(Fixed(c.b) + err_now[e + 2], -1024, 5119);
      const int k = nearest(r, g, b);
      pixels[i] = uint8_t(first + k);
      const int diff[3] = {dm::RoundToInt((r - fixed.r[size_t(k)]) * strength),
                           dm::RoundToInt((g - fixed.g[size_t(k)]) * strength),
                           dm::RoundToInt((b - fixed.b[size_t(k)]) * strength)};
      // One pixel onwards in the direction of travel, in components. The sign flips on odd rows,
      // mirroring the weights; at the row ends the writes land in the margin.
      const int ahead = left_to_right ? 3 : -3;
      for (int ch = 0; ch < 3; ++ch) {
        // Integer division truncates towards zero, so a little error is lost: a diff of 10 passes
        // on 4, 1, 3 and 0.
        err_now[size_t(long(e) + ahead) + ch] += diff[ch] * 7 / 16;
        err_next[size_t(long(e) - ahead) + ch] += diff[ch] * 3 / 16;
        err_next[e + ch] += diff[ch] * 5 / 16;
        err_next[size_t(long(e) + ahead) + ch] += diff[ch] * 1 / 16;
      }
    }
    std::swap(err_now, err_next);
  }
}

void RemapOrdered(const Image& image, const Palette& palette, int first, int count, double spread,
                  std::vector<uint8_t>& pixels) {
  pixels.resize(size_t(image.width) * image.height);
  const FixedPalette fixed(palette, first, count);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t i = size_t(y) * image.width + x;
      const Colour c = Clamped(image.pixels[i]);
      // All three components get the same offset, which shifts brightness rather than hue. A Bayer
      // value of 0.75 with spread 0.1 adds 102.
      const int d = dm::RoundToInt((Bayer(x, y) - 0.5) * spread * 4095.0);
      // The sums may leave 0..4095; the nearest search accepts that, so no clamp is needed.
      const int r = Fixed(c.r) + d, g = Fixed(c.g) + d, b = Fixed(c.b) + d;
      pixels[i] = uint8_t(first + fixed.Nearest(r, g, b));
    }
  }
}

}  // namespace art
