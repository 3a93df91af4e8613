// The CPU scaler. Each axis has one tap per output pixel, computed once per size. Output pixel o
// samples the intermediate picture (the source blown up by whole pixels) at (o + 1/2) size / out
// - 1/2, in 1/256 steps, clamped to the edge; since the intermediate repeats each source pixel, a
// blend is needed only where the sample falls between two different source pixels. Rows are
// scaled across once each and blended down in pairs.
#include "hosts/window/SoftScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hosts {
namespace {

// a and b mixed by weight/256 per 8-bit channel, rounded; the top byte becomes 0.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t red_blue =
      (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight + 0x800080) >> 8) & 0xFF00FF;
  const uint32_t green =
      (((a & 0x00FF00) * keep + (b & 0x00FF00) * weight + 0x008000) >> 8) & 0x00FF00;
  return red_blue | green;
}

// Two rows mixed pixel by pixel, four pixels at a time in 16-bit lanes where SSE2 is there (every
// x86-64 CPU); the same sums as Mix.
void MixRows(uint32_t* out, const uint32_t* a, const uint32_t* b, int count, uint32_t weight) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - weight));
  const __m128i take = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  auto mix = [&](__m128i p, __m128i q) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p, keep), _mm_mullo_epi16(q, take)), half), 8);
  };
  for (; x + 4 <= count; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = mix(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
    const __m128i high = mix(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_and_si128(_mm_packus_epi16(low, high), colour));
  }
#endif
  for (; x < count; ++x) out[x] = Mix(a[x], b[x], weight);
}

}  // namespace

std::vector<ScaleTap> ScaleTaps(int source_size, int out_size, ScalingMode mode) {
  std::vector<ScaleTap> taps(static_cast<size_t>(std::max(out_size, 0)));
  if (source_size <= 0 || out_size <= 0) return taps;
  if (mode == ScalingMode::kNearest || mode == ScalingMode::kInteger) {
    for (int o = 0; o < out_size; ++o) {
      const int64_t first = (2 * int64_t{o} + 1) * source_size / (2 * int64_t{out_size});
      taps[static_cast<size_t>(o)].first =
          static_cast<uint16_t>(std::min<int64_t>(first, source_size - 1));
    }
    return taps;
  }
  const int64_t multiple =
      mode == ScalingMode::kSharp
          ? std::max<int64_t>(1, std::lround(out_size / static_cast<double>(source_size)))
          : 1;
  const int64_t size = source_size * multiple;  // the intermediate picture's size
  const int64_t last = (size - 1) * 256;
  for (int o = 0; o < out_size; ++o) {
    int64_t at = (2 * int64_t{o} + 1) * size * 256 / (2 * int64_t{out_size}) - 128;
    at = std::clamp<int64_t>(at, 0, last);
    const int64_t i0 = at >> 8;
    const int64_t i1 = std::min(i0 + 1, size - 1);
    ScaleTap& tap = taps[static_cast<size_t>(o)];
    tap.first = static_cast<uint16_t>(i0 / multiple);
    if (i1 / multiple != i0 / multiple) tap.weight = static_cast<uint16_t>(at & 0xFF);
  }
  return taps;
}

const uint32_t* SoftScaler::ScaledRow(const uint32_t* source, int source_w, int row, int slot) {
  std::vector<uint32_t>& out = rows_[slot];
  if (row_of_[slot] == row) return out.data();
  const uint32_t* in = source + static_cast<size_t>(row) * source_w;
  for (size_t x = 0; x < across_.size(); ++x) {
    const ScaleTap tap = across_[x];
    out[x] = tap.weight == 0 ? in[tap.first] : Mix(in[tap.first], in[tap.first + 1], tap.weight);
  }
  row_of_[slot] = row;
  return out.data();
}

void SoftScaler::Scale(const uint32_t* source, int source_w, int source_h, uint32_t* out,
                       int out_pitch_pixels, int out_w, int out_h, ScalingMode mode) {
  if (source_w <= 0 || source_h <= 0 || out_w <= 0 || out_h <= 0) return;
  if (source_w != source_w_ || source_h != source_h_ || out_w != out_w_ || out_h != out_h_ ||
      mode != mode_) {
    across_ = ScaleTaps(source_w, out_w, mode);
    down_ = ScaleTaps(source_h, out_h, mode);
    source_w_ = source_w;
    source_h_ = source_h;
    out_w_ = out_w;
    out_h_ = out_h;
    mode_ = mode;
    for (std::vector<uint32_t>& row : rows_) row.resize(static_cast<size_t>(out_w));
  }
  row_of_[0] = row_of_[1] = -1;  // a new picture
  for (int y = 0; y < out_h; ++y) {
    const ScaleTap tap = down_[static_cast<size_t>(y)];
    uint32_t* target = out + static_cast<size_t>(y) * out_pitch_pixels;
    // Rows alternate between the two slots, so a row and the next one are both at hand.
    const uint32_t* a = ScaledRow(source, source_w, tap.first, tap.first & 1);
    if (tap.weight == 0) {
      std::memcpy(target, a, sizeof(uint32_t) * static_cast<size_t>(out_w));
    } else {
      const uint32_t* b = ScaledRow(source, source_w, tap.first + 1, (tap.first + 1) & 1);
      MixRows(target, a, b, out_w, tap.weight);
    }
  }
}

}  // namespace hosts
