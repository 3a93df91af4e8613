// A refresh as the page's canvas takes it: RGBA bytes, 320x200 in graphics mode, and in text mode
// the 80x25 screen drawn 640x400 from the text cells the native build made from its font (the
// glyph rows of every character code and the colours of every attribute, TextCells). Colours are
// widened from the DAC's 6 bits as the recorder's PNG palettes are, so a canvas can be compared
// with a recorded frame byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/Machine.h"

namespace web {

constexpr int kGlyphRows = 16;
constexpr int kCellWidth = 8;

// The text screen's look, as the native text screen draws it.
struct TextCells {
  std::array<std::array<uint8_t, kGlyphRows>, 256> glyphs{};  // bit 7 the leftmost pixel
  std::array<uint8_t, 256> foreground{}, background{};        // DAC index by attribute
};
constexpr size_t kTextCellsBytes = 256 * kGlyphRows + 2 * 256;  // the file: glyphs, fg, bg

// False when `bytes` is not a text-cells file.
bool ReadTextCells(const std::vector<uint8_t>& bytes, TextCells& cells);
std::vector<uint8_t> WriteTextCells(const TextCells& cells);

struct Picture {
  int width = 0, height = 0;
  // width * height pixels whose bytes in memory are red, green, blue and alpha (on a
  // little-endian host, the word 0xAABBGGRR), as a canvas's ImageData holds them.
  std::vector<uint32_t> rgba;
  uint32_t border_rgb = 0;  // 0xRRGGBB
};

// Draws `refresh` into `picture` (resized as its mode needs).
void DrawRefresh(const machine::Refresh& refresh, const TextCells& cells, Picture& picture);

}  // namespace web
