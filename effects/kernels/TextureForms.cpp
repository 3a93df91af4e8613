// The texture lookups of the tunnel and the word map in their three forms. Every form reads the
// planes, the table and the texture as they are at the call: nothing is cached between frames, so
// a scene that loads new planes or a new texture sees them in its next frame.
//
// A pixel's texel index is a 16-bit word (256 v + u for the tunnel, the little-endian word at
// table byte i for the word map) plus the offset, modulo 65536. The vector form works through the
// frame two rows (640 pixels) at a time: first it builds the chunk's 640 indices sixteen at a time,
// interleaving the bytes of two 16-byte loads and adding the offset in 16-bit lanes (which wrap as
// the ring of texels does), into a small buffer on the stack; then it fetches the texels with one
// byte insert each, the indices read back four per 64-bit load and peeled off with shifts. Building
// the indices apart from the fetches keeps the fetch loop free of vector-to-integer moves and lets
// the two halves overlap. (An index plane kept from frame to frame would save the first half, but
// staying exact would mean checking all 128 KB of planes on every frame, which costs as much.)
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

constexpr uint32_t kChunkPixels = 640;  // two rows; 100 chunks make a frame
static_assert(kFramePixels % kChunkPixels == 0);

// Eight texels, for the eight indices from `indices`, into the low half of a vector: two 64-bit
// loads of four indices each, peeled off with shifts, one byte insert per texel.
__attribute__((target("sse4.1"))) inline __m128i Gather8(const uint8_t* texture,
                                                         const uint16_t* indices) {
  uint64_t a = LoadLe64(reinterpret_cast<const uint8_t*>(indices));
  uint64_t b = LoadLe64(reinterpret_cast<const uint8_t*>(indices + 4));
  __m128i q = _mm_setzero_si128();
  q = _mm_insert_epi8(q, texture[static_cast<uint16_t>(a)], 0);
  q = _mm_insert_epi8(q, texture[static_cast<uint16_t>(a >> 16)], 1);
  q = _mm_insert_epi8(q, texture[static_cast<uint16_t>(a >> 32)], 2);
  q = _mm_insert_epi8(q, texture[a >> 48], 3);
  q = _mm_insert_epi8(q, texture[static_cast<uint16_t>(b)], 4);
  q = _mm_insert_epi8(q, texture[static_cast<uint16_t>(b >> 16)], 5);
  q = _mm_insert_epi8(q, texture[static_cast<uint16_t>(b >> 32)], 6);
  q = _mm_insert_epi8(q, texture[b >> 48], 7);
  return q;
}

// The texels of one chunk, 32 per step as four independent chains of eight inserts.
__attribute__((target("sse4.1"))) inline void GatherChunk(uint8_t* target, const uint16_t* indices,
                                                          const uint8_t* texture) {
  for (uint32_t k = 0; k < kChunkPixels; k += 32) {
    const __m128i p = Gather8(texture, indices + k);
    const __m128i q = Gather8(texture, indices + k + 8);
    const __m128i r = Gather8(texture, indices + k + 16);
    const __m128i s = Gather8(texture, indices + k + 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k), _mm_unpacklo_epi64(p, q));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k + 16), _mm_unpacklo_epi64(r, s));
  }
}

// Sixteen indices from the low bytes in `lows` and the high bytes in `highs`, plus the offset.
__attribute__((target("sse4.1"))) inline void StoreIndices16(uint16_t* indices, __m128i lows,
                                                             __m128i highs, __m128i offsets) {
  _mm_store_si128(reinterpret_cast<__m128i*>(indices),
                  _mm_add_epi16(_mm_unpacklo_epi8(lows, highs), offsets));
  _mm_store_si128(reinterpret_cast<__m128i*>(indices + 8),
                  _mm_add_epi16(_mm_unpackhi_epi8(lows, highs), offsets));
}

__attribute__((target("sse4.1"))) void TunnelSse41(uint8_t* target, const uint8_t* u,
                                                   const uint8_t* v, const uint8_t* texture,
                                                   uint16_t offset) {
  const __m128i offsets = _mm_set1_epi16(static_cast<short>(offset));
  alignas(16) uint16_t indices[kChunkPixels];
  for (uint32_t i = 0; i < kFramePixels; i += kChunkPixels) {
    for (uint32_t k = 0; k < kChunkPixels; k += 16) {
      StoreIndices16(indices + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + k)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + k)), offsets);
    }
    GatherChunk(target + i, indices, texture);
  }
}

// The word of pixel i has table byte i low and byte i + 1 high: the same interleave, from two loads
// one byte apart. The last load reads table bytes 63985 to 64000.
__attribute__((target("sse4.1"))) void WordMapSse41(uint8_t* target, const uint8_t* table,
                                                    const uint8_t* texture, uint16_t offset) {
  const __m128i offsets = _mm_set1_epi16(static_cast<short>(offset));
  alignas(16) uint16_t indices[kChunkPixels];
  for (uint32_t i = 0; i < kFramePixels; i += kChunkPixels) {
    for (uint32_t k = 0; k < kChunkPixels; k += 16) {
      const uint8_t* bytes = table + i + k;
      StoreIndices16(indices + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1)), offsets);
    }
    GatherChunk(target + i, indices, texture);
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
