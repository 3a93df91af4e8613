// Refreshes to RGBA for the page: the palette widened once per refresh, then one lookup a pixel.
#include "hosts/web/Picture.h"

#include <cstring>

namespace web {
namespace {

constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;
constexpr int kTextWidth = 640, kTextHeight = 400;

// The DAC table holds three bytes a colour, red, green, blue: index 5, component 2 reads byte 17.
uint32_t Widened(const uint8_t* dac, uint8_t index, int component) {
  return machine::WidenDacComponent(dac[3 * index + component]);
}

}  // namespace

bool ReadTextCells(const std::vector<uint8_t>& bytes, TextCells& cells) {
  // The size is checked before any copy, so on false `cells` is left as it was.
  if (bytes.size() != kTextCellsBytes) return false;
  const uint8_t* at = bytes.data();
  for (auto& glyph : cells.glyphs) {
    std::memcpy(glyph.data(), at, kGlyphRows);
    at += kGlyphRows;
  }
  // `at` is now past the glyphs, at byte 4096; the backgrounds start at 4352.
  std::memcpy(cells.foreground.data(), at, 256);
  std::memcpy(cells.background.data(), at + 256, 256);
  return true;
}

// The order must match ReadTextCells: the file has no header, so swapped tables would still pass
// its size check.
std::vector<uint8_t> WriteTextCells(const TextCells& cells) {
  std::vector<uint8_t> bytes;
  for (const auto& glyph : cells.glyphs) bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  bytes.insert(bytes.end(), cells.foreground.begin(), cells.foreground.end());
  bytes.insert(bytes.end(), cells.background.begin(), cells.background.end());
  return bytes;
}

void DrawRefresh(const machine::Refresh& refresh, const TextCells& cells, Picture& picture) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the canvas takes bytes R, G, B, A");
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t index = static_cast<uint8_t>(i);
    // Red goes in the low byte, which comes first in memory; full red gives 0xFF0000FF. Alpha is
    // always opaque.
    lut[i] = 0xFF000000u | Widened(refresh.dac, index, 2) << 16 |
             Widened(refresh.dac, index, 1) << 8 | Widened(refresh.dac, index, 0);
  }
  // Red is on top here, the reverse of `lut`, and there is no alpha.
  picture.border_rgb = Widened(refresh.dac, refresh.border, 0) << 16 |
                       Widened(refresh.dac, refresh.border, 1) << 8 |
                       Widened(refresh.dac, refresh.border, 2);
  const bool graphics = refresh.mode == 0x13;
  picture.width = graphics ? kGraphicsWidth : kTextWidth;
  picture.height = graphics ? kGraphicsHeight : kTextHeight;
  // Old pixels may remain after the resize, but both modes below overwrite every one.
  picture.rgba.resize(size_t(picture.width) * picture.height);
  uint32_t* out = picture.rgba.data();
  if (graphics) {
    for (int i = 0; i < kGraphicsWidth * kGraphicsHeight; ++i) out[i] = lut[refresh.screen[i]];
    return;
  }
  for (int cell_y = 0; cell_y < 25; ++cell_y) {
    for (int cell_x = 0; cell_x < 80; ++cell_x) {
      const uint8_t* cell = refresh.text + 2 * (cell_y * 80 + cell_x);
      // Two lookups: attribute to DAC index, then index to RGBA, so palette changes reach text
      // too.
      const uint32_t fg = lut[cells.foreground[cell[1]]], bg = lut[cells.background[cell[1]]];
      const auto& glyph = cells.glyphs[cell[0]];
      for (int y = 0; y < kGlyphRows; ++y) {
        // Cell column 2, row 1, glyph row 3 starts at (16 + 3) * 640 + 16 = 12176.
        uint32_t* row = out + (cell_y * kGlyphRows + y) * kTextWidth + cell_x * kCellWidth;
        for (int x = 0; x < kCellWidth; ++x) row[x] = (glyph[y] & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

}  // namespace web
