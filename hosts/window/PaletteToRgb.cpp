// Indexed frame to 32-bit XRGB: the DAC's 6-bit components widened to 8 bits, one table entry per
// colour, then one table lookup per pixel, 32 pixels a step on x86 CPUs with SSE4.1 (checked here,
// once). The literal per-pixel form stays here as the oracle the tests hold the others to.
#include "hosts/window/PaletteToRgb.h"

#include <cstring>

#include "hosts/window/PaletteToRgbForms.h"
#include "machine/Machine.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t Widen(uint8_t component) { return machine::WidenDacComponent(component); }

}  // namespace

void BuildRgbLut(const uint8_t* dac, uint32_t lut[256]) {
  for (int i = 0; i < 256; ++i) {
    lut[i] = (Widen(dac[3 * i]) << 16) | (Widen(dac[3 * i + 1]) << 8) | Widen(dac[3 * i + 2]);
  }
}

void PaletteToRgbLiteral(const uint8_t* pixels, size_t count, const uint8_t* dac, uint32_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = dac + 3 * pixels[i];
    out[i] = (Widen(entry[0]) << 16) | (Widen(entry[1]) << 8) | Widen(entry[2]);
  }
}

void PaletteToRgbPortable(const uint8_t* pixels, size_t count, const uint32_t lut[256],
                          uint32_t* out) {
  for (size_t i = 0; i < count; ++i) out[i] = lut[pixels[i]];
}

#if defined(__x86_64__)

bool PaletteToRgbHasSse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}

namespace {

// Eight indices with the first in the lowest byte.
uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The entries of the two lowest indices in `indices` into the low half of a vector; then the
// indices move down by two. Taking the bytes from the low and high byte registers and shifting in
// place costs the fewest instructions; the empty asm keeps the compiler from folding the shifts
// back into one shift per byte.
__attribute__((target("sse4.1"))) inline __m128i TakeTwo(const uint32_t lut[256],
                                                         uint64_t& indices) {
  __m128i pair = _mm_cvtsi32_si128(static_cast<int>(lut[indices & 0xFF]));
  pair = _mm_insert_epi32(pair, static_cast<int>(lut[(indices >> 8) & 0xFF]), 1);
  indices >>= 16;
  asm("" : "+r"(indices));
  return pair;
}

}  // namespace

__attribute__((target("sse4.1"))) void PaletteToRgbSse41(const uint8_t* pixels, size_t count,
                                                         const uint32_t lut[256], uint32_t* out) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    // Four groups of eight indices, taken two at a time in turn so that the chains interleave.
    uint64_t a = Load64(pixels + i), b = Load64(pixels + i + 8);
    uint64_t c = Load64(pixels + i + 16), d = Load64(pixels + i + 24);
    const __m128i a0 = TakeTwo(lut, a), b0 = TakeTwo(lut, b), c0 = TakeTwo(lut, c),
                  d0 = TakeTwo(lut, d);
    const __m128i a1 = TakeTwo(lut, a), b1 = TakeTwo(lut, b), c1 = TakeTwo(lut, c),
                  d1 = TakeTwo(lut, d);
    const __m128i a2 = TakeTwo(lut, a), b2 = TakeTwo(lut, b), c2 = TakeTwo(lut, c),
                  d2 = TakeTwo(lut, d);
    const __m128i a3 = TakeTwo(lut, a), b3 = TakeTwo(lut, b), c3 = TakeTwo(lut, c),
                  d3 = TakeTwo(lut, d);
    auto* to = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(to, _mm_unpacklo_epi64(a0, a1));
    _mm_storeu_si128(to + 1, _mm_unpacklo_epi64(a2, a3));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi64(b0, b1));
    _mm_storeu_si128(to + 3, _mm_unpacklo_epi64(b2, b3));
    _mm_storeu_si128(to + 4, _mm_unpacklo_epi64(c0, c1));
    _mm_storeu_si128(to + 5, _mm_unpacklo_epi64(c2, c3));
    _mm_storeu_si128(to + 6, _mm_unpacklo_epi64(d0, d1));
    _mm_storeu_si128(to + 7, _mm_unpacklo_epi64(d2, d3));
  }
  PaletteToRgbPortable(pixels + i, count - i, lut, out + i);
}

void PaletteToRgb(const uint8_t* pixels, size_t count, const uint32_t lut[256], uint32_t* out) {
  static const bool has_sse41 = PaletteToRgbHasSse41();
  if (has_sse41) {
    PaletteToRgbSse41(pixels, count, lut, out);
  } else {
    PaletteToRgbPortable(pixels, count, lut, out);
  }
}

#else

bool PaletteToRgbHasSse41() { return false; }

void PaletteToRgbSse41(const uint8_t* pixels, size_t count, const uint32_t lut[256],
                       uint32_t* out) {
  PaletteToRgbPortable(pixels, count, lut, out);
}

void PaletteToRgb(const uint8_t* pixels, size_t count, const uint32_t lut[256], uint32_t* out) {
  PaletteToRgbPortable(pixels, count, lut, out);
}

#endif
