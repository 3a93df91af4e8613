// The texture lookups of the tunnel and the word map in their two forms, and the two prepared
// tables the fast forms draw from.
//
// A pixel's texel index is a 16-bit word (256 v + u for the tunnel, the little-endian word at
// table byte i for the word map) plus the offset, modulo 65536. The literal forms compute it from
// the planes or the table at every call. The fast forms take the words ready made, the tunnel's
// from an index plane that interleaves its two planes, and look them up in a texel ring that holds
// the texture twice over: from `ring + offset`, every index 0..65535 lands on the texel the
// wrapped sum names, so the offset costs nothing per pixel. They fetch the texels with one byte
// insert each, the words read four per 64-bit load and peeled off with shifts, as four independent
// chains of eight per 32 pixels. Whoever keeps the prepared tables rebuilds them when their
// sources change (see effects/TextureMap.cpp).
#include "effects/kernels/TextureForms.h"

#include <cstring>

#include "effects/kernels/KernelPath.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kFramePixels = 64000;
constexpr uint32_t kRingHalf = 65536;  // one copy of the texture

}  // namespace

void TunnelLiteral(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                   uint16_t offset) {
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint16_t texel = static_cast<uint16_t>(256 * v[i] + u[i] + offset);
    target[i] = texture[texel];
  }
}

void WordMapLiteral(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                    uint16_t offset) {
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint16_t word = static_cast<uint16_t>(table[i] + 256 * table[i + 1]);
    target[i] = texture[static_cast<uint16_t>(word + offset)];
  }
}

void BuildIndexPlane(uint8_t* plane, const uint8_t* u, const uint8_t* v) {
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    plane[2 * i] = u[i];
    plane[2 * i + 1] = v[i];
  }
}

void BuildTexelRing(uint8_t* ring, const uint8_t* texture) {
  std::memcpy(ring, texture, kRingHalf);
  std::memcpy(ring + kRingHalf, texture, kRingHalf);
}

namespace {

// The lookups from the prepared tables one pixel at a time, for CPUs without the fast forms'
// instructions: the word of pixel i starts at byte `stride` i of `words`.
void LookUpWords(uint8_t* target, const uint8_t* words, uint32_t stride, const uint8_t* ring,
                 uint16_t offset) {
  const uint8_t* base = ring + offset;
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint8_t* word = words + stride * i;
    target[i] = base[word[0] | (uint32_t{word[1]} << 8)];
  }
}

}  // namespace

#if defined(__x86_64__)

namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The texel of the low word of `words` into byte `lane` of `q`, then those of the three words above
// it into the bytes `step`, 2 `step` and 3 `step` further on. Shifting the 32-bit halves leaves
// the upper words zero-extended without a mask.
template <int lane, int step>
__attribute__((target("sse4.1"))) inline __m128i Insert4(__m128i q, const uint8_t* base,
                                                         uint64_t words) {
  const auto low = static_cast<uint32_t>(words);
  const auto high = static_cast<uint32_t>(words >> 32);
  q = _mm_insert_epi8(q, base[static_cast<uint16_t>(low)], lane);
  q = _mm_insert_epi8(q, base[low >> 16], lane + step);
  q = _mm_insert_epi8(q, base[static_cast<uint16_t>(high)], lane + 2 * step);
  q = _mm_insert_epi8(q, base[high >> 16], lane + 3 * step);
  return q;
}

// Eight texels into the low half of a vector. Consecutive words: `first` holds those of pixels
// 0..3, `second` of 4..7. Alternating words: `first` holds pixels 0, 2, 4, 6, `second` 1, 3, 5, 7.
__attribute__((target("sse4.1"))) inline __m128i Consecutive8(const uint8_t* base, uint64_t first,
                                                              uint64_t second) {
  return Insert4<4, 1>(Insert4<0, 1>(_mm_setzero_si128(), base, first), base, second);
}
__attribute__((target("sse4.1"))) inline __m128i Alternating8(const uint8_t* base, uint64_t first,
                                                              uint64_t second) {
  return Insert4<1, 2>(Insert4<0, 2>(_mm_setzero_si128(), base, first), base, second);
}

__attribute__((target("sse4.1"))) inline void Store32(uint8_t* target, __m128i p, __m128i q,
                                                      __m128i r, __m128i s) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi64(p, q));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), _mm_unpacklo_epi64(r, s));
}

__attribute__((target("sse4.1"))) void TunnelSse41(uint8_t* target, const uint8_t* plane,
                                                   const uint8_t* base) {
  for (uint32_t i = 0; i < kFramePixels; i += 32) {
    const uint8_t* w = plane + 2 * i;
    Store32(target + i, Consecutive8(base, Load64(w), Load64(w + 8)),
            Consecutive8(base, Load64(w + 16), Load64(w + 24)),
            Consecutive8(base, Load64(w + 32), Load64(w + 40)),
            Consecutive8(base, Load64(w + 48), Load64(w + 56)));
  }
}

// The word of pixel i is at table byte i, so a load at byte i gives the words of pixels i, i + 2,
// i + 4 and i + 6, and one at i + 1 the others. The last load reads table bytes 63993 to 64000.
__attribute__((target("sse4.1"))) void WordMapSse41(uint8_t* target, const uint8_t* table,
                                                    const uint8_t* base) {
  for (uint32_t i = 0; i < kFramePixels; i += 32) {
    const uint8_t* t = table + i;
    Store32(target + i, Alternating8(base, Load64(t), Load64(t + 1)),
            Alternating8(base, Load64(t + 8), Load64(t + 9)),
            Alternating8(base, Load64(t + 16), Load64(t + 17)),
            Alternating8(base, Load64(t + 24), Load64(t + 25)));
  }
}

}  // namespace

#endif

void TunnelFast(uint8_t* target, const uint8_t* plane, const uint8_t* ring, uint16_t offset) {
#if defined(__x86_64__)
  if (FastKernelsAvailable()) {
    TunnelSse41(target, plane, ring + offset);
    return;
  }
#endif
  LookUpWords(target, plane, 2, ring, offset);
}

void WordMapFast(uint8_t* target, const uint8_t* table, const uint8_t* ring, uint16_t offset) {
#if defined(__x86_64__)
  if (FastKernelsAvailable()) {
    WordMapSse41(target, table, ring + offset);
    return;
  }
#endif
  LookUpWords(target, table, 1, ring, offset);
}
