// Indexed frame to 32-bit XRGB: the DAC's 6-bit components widened to 8 bits, one table entry per
// colour, then one table lookup per pixel. The literal per-pixel form stays here as the oracle the
// tests hold the fast forms to.
#include "frontend/PaletteToRgb.h"

#include <bit>
#include <cstring>

#include "effects/kernels/VectorIsa.h"
#include "frontend/PaletteToRgbForms.h"

#if defined(QUORVINT_VECTOR_KERNELS)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t Widen(uint8_t component) {
  const uint32_t c = component & 0x3F;
  return (c << 2) | (c >> 4);
}

// Eight indices with the first in the lowest byte, on any CPU.
uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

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
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint64_t v = Load64(pixels + i);
    for (int k = 0; k < 8; ++k) out[i + k] = lut[(v >> (8 * k)) & 0xFF];
  }
  for (; i < count; ++i) out[i] = lut[pixels[i]];
}

#if defined(QUORVINT_VECTOR_KERNELS)

bool PaletteToRgbHasSse41() { return __builtin_cpu_supports("sse4.1"); }

__attribute__((target("sse4.1"))) void PaletteToRgbSse41(const uint8_t* pixels, size_t count,
                                                         const uint32_t lut[256], uint32_t* out) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // The indices as four 32-bit groups: taking bytes out of a 32-bit register costs the least.
    const uint64_t a = Load64(pixels + i), b = Load64(pixels + i + 8);
    const uint32_t a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
    const uint32_t b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
    auto entry = [lut](uint32_t group, int byte) {
      return static_cast<int>(lut[(group >> (8 * byte)) & 0xFF]);
    };
    // Four independent chains of inserts, one per 16-byte store.
    __m128i q0 = _mm_cvtsi32_si128(entry(a0, 0));
    __m128i q1 = _mm_cvtsi32_si128(entry(a1, 0));
    __m128i q2 = _mm_cvtsi32_si128(entry(b0, 0));
    __m128i q3 = _mm_cvtsi32_si128(entry(b1, 0));
    q0 = _mm_insert_epi32(q0, entry(a0, 1), 1);
    q1 = _mm_insert_epi32(q1, entry(a1, 1), 1);
    q2 = _mm_insert_epi32(q2, entry(b0, 1), 1);
    q3 = _mm_insert_epi32(q3, entry(b1, 1), 1);
    q0 = _mm_insert_epi32(q0, entry(a0, 2), 2);
    q1 = _mm_insert_epi32(q1, entry(a1, 2), 2);
    q2 = _mm_insert_epi32(q2, entry(b0, 2), 2);
    q3 = _mm_insert_epi32(q3, entry(b1, 2), 2);
    q0 = _mm_insert_epi32(q0, entry(a0, 3), 3);
    q1 = _mm_insert_epi32(q1, entry(a1, 3), 3);
    q2 = _mm_insert_epi32(q2, entry(b0, 3), 3);
    q3 = _mm_insert_epi32(q3, entry(b1, 3), 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), q0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), q1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), q2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), q3);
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
