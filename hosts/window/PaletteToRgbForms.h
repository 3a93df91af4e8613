// The separate forms behind PaletteToRgb, for the tests and the benchmarks: the literal per-pixel
// expansion (the oracle), the table loop, and the SSE4.1 loop where the CPU has it. PaletteToRgb
// itself runs the SSE4.1 loop where it can, else the table loop; all give the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// Expands each pixel's three 6-bit DAC components on the spot, with no table.
void PaletteToRgbLiteral(const uint8_t* pixels, size_t count, const uint8_t* dac, uint32_t* out);
// The table loop in plain C++, one lookup per pixel: the form for every other CPU.
void PaletteToRgbPortable(const uint8_t* pixels, size_t count, const uint32_t lut[256],
                          uint32_t* out);
// True when this CPU runs PaletteToRgbSse41.
bool PaletteToRgbHasSse41();
// Thirty-two pixels per step, built in vector registers; only where PaletteToRgbHasSse41().
void PaletteToRgbSse41(const uint8_t* pixels, size_t count, const uint32_t lut[256], uint32_t* out);
