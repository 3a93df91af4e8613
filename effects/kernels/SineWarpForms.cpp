// The sine warp band in its three forms.
#include "effects/kernels/SineWarpForms.h"

void SineWarpLiteral(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  uint8_t w0 = phases.p0, w1 = phases.p1;
  uint8_t* target = screen + 320 * band.TopRow;
  uint32_t k = 0;
  for (uint32_t r = 0; r < band.Rows; ++r) {
    uint8_t w2 = phases.p2, w3 = phases.p3;
    for (uint32_t x = 0; x < 320; ++x) {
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
  SineWarpLiteral(screen, band, phases);
}

void SineWarpVector(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases) {
  SineWarpPortable(screen, band, phases);
}
