// The texture lookups of the tunnel and the word map in their three forms. Every form reads the
// planes, the table and the texture as they are at the call: nothing is cached between frames, so
// a scene that loads new planes or a new texture sees them in its next frame.
//
// A pixel's texel index is a 16-bit word (256 v + u for the tunnel, the little-endian word at
// table byte i for the word map) plus the offset, modulo 65536. The vector form builds sixteen such
// words at once by interleaving the bytes of two 16-byte loads, adds the offset to all lanes in
// 16-bit arithmetic (which wraps as the ring of texels does), and then gathers the texels with one
// scalar load each, inserted straight into the vector that is stored. (A 16-bit index plane and a
// doubled texture kept from frame to frame would save the interleave and the add, but would have to
// be checked against all 192 KB of their sources on every frame to stay exact; on this project's
// machines that check costs more than the caches save.)
#include "effects/kernels/TextureForms.h"

#include "effects/kernels/KernelPath.h"
#include "effects/kernels/LittleEndian.h"
#include "effects/kernels/VectorIsa.h"

#if defined(QUORVINT_VECTOR_KERNELS)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kFramePixels = 64000;

// Four texels as one little-endian word, the first in the lowest byte.
inline uint32_t Pack4(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3) {
  return t0 | (uint32_t{t1} << 8) | (uint32_t{t2} << 16) | (uint32_t{t3} << 24);
}

}  // namespace

void TunnelLiteral(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                   uint16_t offset) {
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint16_t texel = static_cast<uint16_t>(256 * v[i] + u[i] + offset);
    target[i] = texture[texel];
  }
}

// Four pixels per 32-bit store: a quarter of the literal's stores, the same loads and index
// arithmetic per pixel. The form for CPUs without the vector one.
void TunnelPortable(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                    uint16_t offset) {
  auto texel = [&](uint32_t i) {
    return texture[static_cast<uint16_t>(256 * v[i] + u[i] + offset)];
  };
  for (uint32_t i = 0; i < kFramePixels; i += 4) {
    StoreLe32(target + i, Pack4(texel(i), texel(i + 1), texel(i + 2), texel(i + 3)));
  }
}

void WordMapLiteral(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                    uint16_t offset) {
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint16_t word = static_cast<uint16_t>(table[i] + 256 * table[i + 1]);
    target[i] = texture[static_cast<uint16_t>(word + offset)];
  }
}

void WordMapPortable(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                     uint16_t offset) {
  auto texel = [&](uint32_t i) {
    return texture[static_cast<uint16_t>(table[i] + 256 * table[i + 1] + offset)];
  };
  for (uint32_t i = 0; i < kFramePixels; i += 4) {
    StoreLe32(target + i, Pack4(texel(i), texel(i + 1), texel(i + 2), texel(i + 3)));
  }
}

#if defined(QUORVINT_VECTOR_KERNELS)

namespace {

// Sixteen texels for the sixteen 16-bit indices in `low` (pixels 0..7) and `high` (8..15), taken
// out as 32-bit pairs, which costs the fewest instructions per index.
__attribute__((target("sse4.1"))) inline __m128i Gather16(const uint8_t* texture, __m128i low,
                                                          __m128i high) {
  const uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
  const uint64_t b = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
  const uint64_t c = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
  const uint64_t d = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
  const uint32_t a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
  const uint32_t b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
  const uint32_t c0 = static_cast<uint32_t>(c), c1 = static_cast<uint32_t>(c >> 32);
  const uint32_t d0 = static_cast<uint32_t>(d), d1 = static_cast<uint32_t>(d >> 32);
  // Four independent chains of inserts, joined at the end.
  __m128i qa = _mm_cvtsi32_si128(texture[a0 & 0xFFFF]);
  __m128i qb = _mm_cvtsi32_si128(texture[b0 & 0xFFFF]);
  __m128i qc = _mm_cvtsi32_si128(texture[c0 & 0xFFFF]);
  __m128i qd = _mm_cvtsi32_si128(texture[d0 & 0xFFFF]);
  qa = _mm_insert_epi8(qa, texture[a0 >> 16], 1);
  qb = _mm_insert_epi8(qb, texture[b0 >> 16], 1);
  qc = _mm_insert_epi8(qc, texture[c0 >> 16], 1);
  qd = _mm_insert_epi8(qd, texture[d0 >> 16], 1);
  qa = _mm_insert_epi8(qa, texture[a1 & 0xFFFF], 2);
  qb = _mm_insert_epi8(qb, texture[b1 & 0xFFFF], 2);
  qc = _mm_insert_epi8(qc, texture[c1 & 0xFFFF], 2);
  qd = _mm_insert_epi8(qd, texture[d1 & 0xFFFF], 2);
  qa = _mm_insert_epi8(qa, texture[a1 >> 16], 3);
  qb = _mm_insert_epi8(qb, texture[b1 >> 16], 3);
  qc = _mm_insert_epi8(qc, texture[c1 >> 16], 3);
  qd = _mm_insert_epi8(qd, texture[d1 >> 16], 3);
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(qa, qb), _mm_unpacklo_epi32(qc, qd));
}

__attribute__((target("sse4.1"))) void TunnelSse41(uint8_t* target, const uint8_t* u,
                                                   const uint8_t* v, const uint8_t* texture,
                                                   uint16_t offset) {
  const __m128i offsets = _mm_set1_epi16(static_cast<short>(offset));
  for (uint32_t i = 0; i < kFramePixels; i += 16) {
    const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(us, vs), offsets);
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(us, vs), offsets);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), Gather16(texture, low, high));
  }
}

__attribute__((target("sse4.1"))) void WordMapSse41(uint8_t* target, const uint8_t* table,
                                                    const uint8_t* texture, uint16_t offset) {
  const __m128i offsets = _mm_set1_epi16(static_cast<short>(offset));
  for (uint32_t i = 0; i < kFramePixels; i += 16) {
    const __m128i lows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + i));
    const __m128i highs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + i + 1));
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(lows, highs), offsets);
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(lows, highs), offsets);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), Gather16(texture, low, high));
  }
}

}  // namespace

void TunnelVector(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                  uint16_t offset) {
  if (VectorKernelsAvailable()) {
    TunnelSse41(target, u, v, texture, offset);
  } else {
    TunnelPortable(target, u, v, texture, offset);
  }
}

void WordMapVector(uint8_t* target, const uint8_t* table, const uint8_t* texture, uint16_t offset) {
  if (VectorKernelsAvailable()) {
    WordMapSse41(target, table, texture, offset);
  } else {
    WordMapPortable(target, table, texture, offset);
  }
}

#else

void TunnelVector(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                  uint16_t offset) {
  TunnelPortable(target, u, v, texture, offset);
}

void WordMapVector(uint8_t* target, const uint8_t* table, const uint8_t* texture, uint16_t offset) {
  WordMapPortable(target, table, texture, offset);
}

#endif
