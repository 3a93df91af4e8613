// The texture lookups of the tunnel and the word map in their three forms. Every form reads the
// planes, the table and the texture as they are at the call: nothing is cached between frames, so
// a scene that loads new planes or a new texture sees them in its next frame.
//
// A pixel's texel index is a 16-bit word (256 v + u for the tunnel, the little-endian word at
// table byte i for the word map) plus the offset, modulo 65536. The vector form builds sixteen such
// words at once by interleaving the bytes of two 16-byte loads, adds the offset to all lanes in
// 16-bit arithmetic (which wraps as the ring of texels does), and then gathers the texels with one
// scalar load each, inserted straight into the vector that is stored.
#include "effects/kernels/TextureForms.h"

#include "effects/kernels/KernelPath.h"
#include "effects/kernels/LittleEndian.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kFramePixels = 64000;

// Eight texels for eight 16-bit indices packed into two words, lowest lane first.
inline uint64_t GatherEight(const uint8_t* texture, uint64_t lanes_low, uint64_t lanes_high) {
  uint64_t texels = 0;
  for (int j = 0; j < 4; ++j) {
    texels |= uint64_t{texture[(lanes_low >> (16 * j)) & 0xFFFF]} << (8 * j);
    texels |= uint64_t{texture[(lanes_high >> (16 * j)) & 0xFFFF]} << (8 * j + 32);
  }
  return texels;
}

// Four 16-bit lanes of `lanes` plus `offset4` (the offset in every lane), each modulo 65536.
inline uint64_t AddLanes(uint64_t lanes, uint64_t offset4) {
  constexpr uint64_t kTop = 0x8000800080008000ull;
  return ((lanes & ~kTop) + (offset4 & ~kTop)) ^ ((lanes ^ offset4) & kTop);
}

// The bytes of `low_bytes` (4 of them, in the low half) as the low halves of four 16-bit lanes
// whose high halves are the bytes of `high_bytes`.
inline uint64_t Interleave4(uint32_t low_bytes, uint32_t high_bytes) {
  uint64_t lo = low_bytes, hi = high_bytes;
  lo = (lo | (lo << 16)) & 0x0000FFFF0000FFFFull;
  lo = (lo | (lo << 8)) & 0x00FF00FF00FF00FFull;
  hi = (hi | (hi << 16)) & 0x0000FFFF0000FFFFull;
  hi = (hi | (hi << 8)) & 0x00FF00FF00FF00FFull;
  return lo | (hi << 8);
}

}  // namespace

void TunnelLiteral(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                   uint16_t offset) {
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint16_t texel = static_cast<uint16_t>(256 * v[i] + u[i] + offset);
    target[i] = texture[texel];
  }
}

void TunnelPortable(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                    uint16_t offset) {
  const uint64_t offset4 = offset * 0x0001000100010001ull;
  for (uint32_t i = 0; i < kFramePixels; i += 8) {
    const uint64_t us = LoadLe64(u + i), vs = LoadLe64(v + i);
    const uint64_t low =
        AddLanes(Interleave4(static_cast<uint32_t>(us), static_cast<uint32_t>(vs)), offset4);
    const uint64_t high = AddLanes(
        Interleave4(static_cast<uint32_t>(us >> 32), static_cast<uint32_t>(vs >> 32)), offset4);
    StoreLe64(target + i, GatherEight(texture, low, high));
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
  const uint64_t offset4 = offset * 0x0001000100010001ull;
  for (uint32_t i = 0; i < kFramePixels; i += 8) {
    // The words of pixels i..i+7 take bytes i..i+8: the low bytes and, one further on, the high.
    const uint64_t bytes = LoadLe64(table + i);
    const uint64_t next = (bytes >> 8) | (uint64_t{table[i + 8]} << 56);
    const uint64_t low =
        AddLanes(Interleave4(static_cast<uint32_t>(bytes), static_cast<uint32_t>(next)), offset4);
    const uint64_t high =
        AddLanes(Interleave4(static_cast<uint32_t>(bytes >> 32), static_cast<uint32_t>(next >> 32)),
                 offset4);
    StoreLe64(target + i, GatherEight(texture, low, high));
  }
}

#if defined(__x86_64__)

namespace {

// Sixteen texels for the sixteen 16-bit indices in `low` (pixels 0..7) and `high` (8..15).
__attribute__((target("sse4.1"))) inline __m128i Gather16(const uint8_t* texture, __m128i low,
                                                          __m128i high) {
  const uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
  const uint64_t b = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
  const uint64_t c = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
  const uint64_t d = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
  // Four independent chains of inserts, joined at the end.
  __m128i qa = _mm_cvtsi32_si128(texture[a & 0xFFFF]);
  __m128i qb = _mm_cvtsi32_si128(texture[b & 0xFFFF]);
  __m128i qc = _mm_cvtsi32_si128(texture[c & 0xFFFF]);
  __m128i qd = _mm_cvtsi32_si128(texture[d & 0xFFFF]);
  qa = _mm_insert_epi8(qa, texture[(a >> 16) & 0xFFFF], 1);
  qb = _mm_insert_epi8(qb, texture[(b >> 16) & 0xFFFF], 1);
  qc = _mm_insert_epi8(qc, texture[(c >> 16) & 0xFFFF], 1);
  qd = _mm_insert_epi8(qd, texture[(d >> 16) & 0xFFFF], 1);
  qa = _mm_insert_epi8(qa, texture[(a >> 32) & 0xFFFF], 2);
  qb = _mm_insert_epi8(qb, texture[(b >> 32) & 0xFFFF], 2);
  qc = _mm_insert_epi8(qc, texture[(c >> 32) & 0xFFFF], 2);
  qd = _mm_insert_epi8(qd, texture[(d >> 32) & 0xFFFF], 2);
  qa = _mm_insert_epi8(qa, texture[a >> 48], 3);
  qb = _mm_insert_epi8(qb, texture[b >> 48], 3);
  qc = _mm_insert_epi8(qc, texture[c >> 48], 3);
  qd = _mm_insert_epi8(qd, texture[d >> 48], 3);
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
