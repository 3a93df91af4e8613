// The sine warp band in its three forms. Pixel (r, x) of the band is read from source offset
//   B + D + 320 r + x + T[p0 + 2r] + T[p1 + r] + T[p2 + x] + T[p3 + 2x],
// so it splits into a row part (the same for the whole row) and a column part C[x] = x + T[p2 + x]
// + T[p3 + 2x] that is the same for every row of the frame. The fast forms build C once per frame
// and the row part once per row. Within 16 neighbouring columns C spans at most 30 bytes for every
// pair of phases, so the vector form fetches 16 pixels of a row with two 16-byte loads and two byte
// shuffles whose controls are built once per frame. All arithmetic is the literal's: unsigned
// 32-bit sums, indices modulo 256.
#include "effects/kernels/SineWarpForms.h"

#include "effects/kernels/KernelPath.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPictureBytes = 64000;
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

void SineWarpPortable(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  uint16_t column[kRowPixels];
  BuildColumnTerms(phases.p2, phases.p3, column);
  uint8_t* target = screen + kRowPixels * band.TopRow;
  for (uint32_t r = 0; r < band.Rows; ++r) {
    DrawRow(target + kRowPixels * r, band.Source, RowBase(band, phases, r), column);
  }
}

#if defined(__x86_64__)

namespace {

constexpr uint32_t kGroups = kRowPixels / 16;
constexpr uint32_t kRowsPerChunk = 64;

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
// the vector form then leaves the frame to the portable one).
bool BuildShuffles(const uint16_t column[kRowPixels], WarpShuffles& shuffles) {
  shuffles.load_end = 0;
  for (uint32_t g = 0; g < kGroups; ++g) {
    const uint16_t* c = column + 16 * g;
    uint32_t lowest = c[0];
    for (int j = 1; j < 16; ++j) lowest = c[j] < lowest ? c[j] : lowest;
    alignas(16) uint8_t low[16], high[16];
    for (int j = 0; j < 16; ++j) {
      const uint32_t d = c[j] - lowest;
      if (d >= 32) return false;
      low[j] = d < 16 ? static_cast<uint8_t>(d) : 0x80;
      high[j] = d < 16 ? 0x80 : static_cast<uint8_t>(d - 16);
    }
    shuffles.low[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    shuffles.high[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(high));
    shuffles.first[g] = lowest;
    if (lowest + 32 > shuffles.load_end) shuffles.load_end = lowest + 32;
  }
  return true;
}

__attribute__((target("ssse3"))) void SineWarpSsse3(uint8_t* screen, const WarpBand& band,
                                                    WarpPhasesBytes phases) {
  uint16_t column[kRowPixels];
  BuildColumnTerms(phases.p2, phases.p3, column);
  WarpShuffles shuffles;
  if (!BuildShuffles(column, shuffles)) return SineWarpPortable(screen, band, phases);

  uint8_t* target = screen + kRowPixels * band.TopRow;
  const uint8_t* source = band.Source;
  for (uint32_t chunk = 0; chunk < band.Rows; chunk += kRowsPerChunk) {
    const uint32_t rows = band.Rows - chunk < kRowsPerChunk ? band.Rows - chunk : kRowsPerChunk;
    // Rows whose 32-byte loads would pass the end of the picture go pixel by pixel, reading exactly
    // what the literal form reads.
    uint32_t fast_base[kRowsPerChunk];
    uint8_t* fast_target[kRowsPerChunk];
    uint32_t fast_rows = 0;
    for (uint32_t i = 0; i < rows; ++i) {
      const uint32_t r = chunk + i;
      const uint32_t row_base = RowBase(band, phases, r);
      if (uint64_t{row_base} + shuffles.load_end <= kPictureBytes) {
        fast_base[fast_rows] = row_base;
        fast_target[fast_rows] = target + kRowPixels * r;
        ++fast_rows;
      } else {
        DrawRow(target + kRowPixels * r, source, row_base, column);
      }
    }
    // Column strip by column strip: the two controls stay in registers down the rows.
    for (uint32_t g = 0; g < kGroups; ++g) {
      const __m128i low = shuffles.low[g];
      const __m128i high = shuffles.high[g];
      const uint8_t* group_source = source + shuffles.first[g];
      for (uint32_t i = 0; i < fast_rows; ++i) {
        const uint8_t* p = group_source + fast_base[i];
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i pixels = _mm_or_si128(_mm_shuffle_epi8(a, low), _mm_shuffle_epi8(b, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fast_target[i] + 16 * g), pixels);
      }
    }
  }
}

}  // namespace

void SineWarpVector(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  if (VectorKernelsAvailable()) {
    SineWarpSsse3(screen, band, phases);
  } else {
    SineWarpPortable(screen, band, phases);
  }
}

#else

void SineWarpVector(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  SineWarpPortable(screen, band, phases);
}

#endif
