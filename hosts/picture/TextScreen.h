// The 80x25 text screen drawn as a 640x400 indexed picture (8x16 cells) for the window, the
// screenshots and the recorder's frames. Glyphs come from a monospaced system font rasterised once
// without smoothing; printable ASCII is drawn, other character codes show as blank cells. Colours
// go through the text mode's standard attribute palette into the DAC, as the display would.
#pragma once

#include <cstdint>

namespace hosts {

constexpr int kTextPictureWidth = 640;
constexpr int kTextPictureHeight = 400;

// `text` is 4000 bytes of character/attribute pairs; `out` receives 640 * 400 palette indices.
void RenderTextScreen(const uint8_t* text, uint8_t* out);

// True when the font was found; without it every cell is drawn blank in its background colour.
bool TextFontAvailable();

// The 16 rows of a character's 8x16 cell (bit 7 the leftmost pixel), or null for a character the
// text screen draws blank. The window's messages are drawn from the same cells.
const uint8_t* TextGlyphRows(char character);

}  // namespace hosts
