// The sine warp band in its two forms. Pixel (r, x) of the band is read from source offset
//   B + D + 320 r + x + T[p0 + 2r] + T[p1 + r] + T[p2 + x] + T[p3 + 2x],
// so it splits into a row part (the same for the whole row) and a column part C[x] = x + T[p2 + x]
// + T[p3 + 2x] that is the same for every row of the frame. The fast form builds C once per frame
// and the row part once per row. Within 16 neighbouring columns C rises by at most 30 above its
// smallest value, for every pair of phases, so it fetches 16 pixels of a row with two 16-byte
// loads and two byte shuffles whose controls are built once per frame. All arithmetic is the
// literal's: unsigned 32-bit sums, indices modulo 256.
#include "effects/kernels/SineWarpForms.h"

#include "effects/kernels/KernelPath.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kRowPixels = 320;

// x + T[p2 + x] + T[p3 + 2x] for the 320 columns.
void BuildColumnTerms(uint8_t p2, uint8_t p3, uint16_t column[kRowPixels]) {
  for (uint32_t x = 0; x < kRowPixels; ++x) {
    column[x] =
        static_cast<uint16_t>(x + SineTable[(p2 + x) & 0xFF] + SineTable[(p3 + 2 * x) & 0xFF]);
  }
}

// B + D + 320 r + T[p0 + 2r] + T[p1 + r], modulo 2^32 as in the literal form.
uint32_t RowBase(const WarpBand& band, WarpPhasesBytes phases, uint32_t r) {
  return band.SourceBase + band.AddedConstant + kRowPixels * r +
         SineTable[(phases.p0 + 2 * r) & 0xFF] + SineTable[(phases.p1 + r) & 0xFF];
}

void DrawRow(uint8_t* target, const uint8_t* source, uint32_t row_base,
             const uint16_t column[kRowPixels]) {
  for (uint32_t x = 0; x < kRowPixels; ++x) {
    target[x] = source[static_cast<uint32_t>(row_base + column[x])];
  }
}

}  // namespace

void SineWarpRows(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  uint16_t column[kRowPixels];
  BuildColumnTerms(phases.p2, phases.p3, column);
  uint8_t* target = screen + kRowPixels * band.TopRow;
  for (uint32_t r = 0; r < band.Rows; ++r) {
    DrawRow(target + kRowPixels * r, band.Source, RowBase(band, phases, r), column);
  }
}

void SineWarpLiteral(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  uint8_t w0 = phases.p0, w1 = phases.p1;
  uint8_t* target = screen + kRowPixels * band.TopRow;
  uint32_t k = 0;
  for (uint32_t r = 0; r < band.Rows; ++r) {
    uint8_t w2 = phases.p2, w3 = phases.p3;
    for (uint32_t x = 0; x < kRowPixels; ++x) {
      const uint32_t s = SineTable[w0] + SineTable[w1] + SineTable[w2] + SineTable[w3];
      const uint32_t source_offset = s + band.AddedConstant + band.SourceBase + k;
      target[k] = band.Source[source_offset];
      w2 = static_cast<uint8_t>(w2 + 1);
      w3 = static_cast<uint8_t>(w3 + 2);
      ++k;
    }
    w1 = static_cast<uint8_t>(w1 + 1);
    w0 = static_cast<uint8_t>(w0 + 2);
  }
}

#if defined(__x86_64__)

namespace {

constexpr uint32_t kPictureBytes = 64000;

constexpr uint32_t kGroups = kRowPixels / 16;

// The shuffle controls of one frame: group g of 16 columns reads the 32 bytes from its row base
// plus first[g]; low[g] picks the bytes of the first 16, high[g] those of the second 16 (a control
// byte with its top bit set gives 0, so each pixel comes from exactly one of the two).
struct WarpShuffles {
  __m128i low[kGroups];
  __m128i high[kGroups];
  uint32_t first[kGroups];
  uint32_t load_end;  // the largest first[g] + 32
};

// False when some group's columns span more than 32 bytes (never for the sine table's values, but
// the fast form then leaves the frame to the literal one).
__attribute__((target("ssse3,sse4.1"))) bool BuildShuffles(const uint16_t column[kRowPixels],
                                                           WarpShuffles& shuffles) {
  const __m128i top_bit = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i sixteen = _mm_set1_epi8(16);
  shuffles.load_end = 0;
  for (uint32_t g = 0; g < kGroups; ++g) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16 * g));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16 * g + 8));
    const uint32_t lowest =
        static_cast<uint32_t>(_mm_extract_epi16(_mm_minpos_epu16(_mm_min_epu16(c0, c1)), 0));
    const __m128i base = _mm_set1_epi16(static_cast<short>(lowest));
    const __m128i d0 = _mm_sub_epi16(c0, base), d1 = _mm_sub_epi16(c1, base);
    const __m128i too_far = _mm_cmpgt_epi16(_mm_max_epu16(d0, d1), _mm_set1_epi16(31));
    if (_mm_movemask_epi8(too_far) != 0) return false;
    const __m128i d = _mm_packus_epi16(d0, d1);  // 0..31 per column
    const __m128i second = _mm_cmpgt_epi8(d, _mm_set1_epi8(15));
    shuffles.low[g] = _mm_or_si128(d, _mm_and_si128(second, top_bit));
    shuffles.high[g] = _mm_sub_epi8(d, sixteen);  // below 16 this wraps to a set top bit
    shuffles.first[g] = lowest;
    if (lowest + 32 > shuffles.load_end) shuffles.load_end = lowest + 32;
  }
  return true;
}

__attribute__((target("ssse3,sse4.1"))) void SineWarpSsse3(uint8_t* screen, const WarpBand& band,
                                                           WarpPhasesBytes phases) {
  uint16_t column[kRowPixels];
  BuildColumnTerms(phases.p2, phases.p3, column);
  WarpShuffles shuffles;
  if (!BuildShuffles(column, shuffles)) return SineWarpLiteral(screen, band, phases);

  uint8_t* target = screen + kRowPixels * band.TopRow;
  for (uint32_t r = 0; r < band.Rows; ++r) {
    const uint32_t row_base = RowBase(band, phases, r);
    uint8_t* out = target + kRowPixels * r;
    // A row whose 32-byte loads would pass the end of the picture goes pixel by pixel, reading
    // exactly what the literal form reads.
    if (uint64_t{row_base} + shuffles.load_end > kPictureBytes) {
      DrawRow(out, band.Source, row_base, column);
      continue;
    }
    // Row by row: column strip by column strip ran slower at some placements of the screen
    // against the picture (loads meeting earlier stores at the same 4 KB offset).
    const uint8_t* row_source = band.Source + row_base;
    for (uint32_t g = 0; g < kGroups; ++g) {
      const uint8_t* p = row_source + shuffles.first[g];
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      const __m128i pixels =
          _mm_or_si128(_mm_shuffle_epi8(a, shuffles.low[g]), _mm_shuffle_epi8(b, shuffles.high[g]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), pixels);
    }
  }
}

}  // namespace

void SineWarpFast(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  if (FastKernelsAvailable()) {
    SineWarpSsse3(screen, band, phases);
  } else {
    SineWarpRows(screen, band, phases);
  }
}

#else

// Without x86's shuffles (WebAssembly): the terms split, a lookup a pixel.
void SineWarpFast(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  SineWarpRows(screen, band, phases);
}

#endif
