// Turns an indexed frame and the DAC's 6-bit palette into 32-bit XRGB pixels for the window.
#pragma once

#include <cstddef>
#include <cstdint>

// A 6-bit DAC component c becomes the 8-bit (c << 2) | (c >> 4).
void BuildRgbLut(const uint8_t* dac, uint32_t lut[256]);
// out[i] = lut[pixels[i]] for i < count, as 0x00RRGGBB.
void PaletteToRgb(const uint8_t* pixels, size_t count, const uint32_t lut[256], uint32_t* out);
