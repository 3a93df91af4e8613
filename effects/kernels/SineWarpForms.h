// The two forms behind DrawSineWarpFrame, for the tests and the benchmarks. Each draws one frame
// of `band` into `screen` with the phases `phases` and leaves the phases to the caller. Both give
// the same bytes.
#pragma once

#include <cstdint>

#include "effects/SineWarp.h"

// Pixel by pixel, the four table lookups and the sums as written.
void SineWarpLiteral(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases);
// One row term per row and one column term per column, a lookup a pixel.
void SineWarpRows(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases);
// One row term per row and one column term per column, then sixteen pixels per two loads and two
// byte shuffles (SSSE3, SSE4.1); where the CPU lacks them (WebAssembly), the two terms and one
// lookup a pixel.
void SineWarpFast(uint8_t* screen, const WarpBand& band, WarpPhasesBytes phases);
