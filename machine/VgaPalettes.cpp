// The colours the BIOS loads into the DAC at a mode set, computed rather than tabled.
//
// Mode 0x13: entries 0-15 the sixteen EGA colours, 16-31 a grey ramp, 32-247 nine runs of 24 hues
// (blue, magenta, red, yellow, green, cyan and back) for three intensities times three
// saturations, 248-255 black. Mode 0x03: the 64 EGA colours (two bits per component), the rest
// black.
#include <cstring>

#include "machine/Impl.h"

namespace machine {
namespace {

constexpr uint8_t kEga16[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Per intensity, the full component; per saturation, how far the low component rises.
constexpr int kIntensityTop[3] = {63, 28, 16};
constexpr int kSaturationFloor[3][3] = {{0, 31, 45}, {0, 14, 20}, {0, 8, 11}};

}  // namespace

void StandardPalette256(uint8_t palette[768]) {
  std::memset(palette, 0, 768);
  for (int i = 0; i < 16; ++i) std::memcpy(palette + 3 * i, kEga16[i], 3);
  for (int i = 0; i < 16; ++i) std::memset(palette + 3 * (16 + i), kGreys[i], 3);
  int entry = 32;
  for (int intensity = 0; intensity < 3; ++intensity) {
    for (int saturation = 0; saturation < 3; ++saturation) {
      const int low = kSaturationFloor[intensity][saturation];
      const int high = kIntensityTop[intensity];
      int level[5];
      for (int i = 0; i < 5; ++i) level[i] = low + ((high - low) * i + 1) / 4;
      for (int hue = 0; hue < 24; ++hue) {
        // Six runs of four steps; in each one component moves between low and high.
        const int run = hue / 4, step = hue % 4;
        int r = 0, g = 0, b = 0;
        switch (run) {
          case 0:
            r = level[step], g = level[0], b = level[4];
            break;  // blue to magenta
          case 1:
            r = level[4], g = level[0], b = level[4 - step];
            break;  // magenta to red
          case 2:
            r = level[4], g = level[step], b = level[0];
            break;  // red to yellow
          case 3:
            r = level[4 - step], g = level[4], b = level[0];
            break;  // yellow to green
          case 4:
            r = level[0], g = level[4], b = level[step];
            break;  // green to cyan
          default:
            r = level[0], g = level[4 - step], b = level[4];
            break;  // cyan to blue
        }
        uint8_t* out = palette + 3 * entry++;
        out[0] = static_cast<uint8_t>(r);
        out[1] = static_cast<uint8_t>(g);
        out[2] = static_cast<uint8_t>(b);
      }
    }
  }
}

void TextModePalette(uint8_t palette[768]) {
  std::memset(palette, 0, 768);
  for (int i = 0; i < 64; ++i) {
    // Bits 0-2: blue, green, red at 2/3; bits 3-5: blue, green, red at 1/3.
    palette[3 * i + 0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    palette[3 * i + 1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    palette[3 * i + 2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
  }
}

}  // namespace machine
