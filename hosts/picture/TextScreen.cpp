// Text screen rendering: one 8x16 bitmap per printable ASCII character, made at first use from
// DejaVu Sans Mono (bold, for the weight of a display font) with FreeType in monochrome, then
// cells filled from the bitmaps.
#include "hosts/picture/TextScreen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdlib>
#include <cstring>

namespace hosts {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kBaseline = 12;  // rows above the baseline in a cell
constexpr const char* kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
};
// The attribute controller's palette registers after a text mode set: colour to DAC entry.
constexpr uint8_t kAttributePalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

struct Font {
  bool loaded = false;
  // Row bits for character codes 32 to 126; bit 7 is the leftmost pixel.
  std::array<std::array<uint8_t, kCellHeight>, 95> glyphs{};
};

Font LoadFont() {
  Font font;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return font;
  FT_Face face = nullptr;
  for (const char* path : kFontPaths) {
    if (FT_New_Face(library, path, 0, &face) == 0) break;
    face = nullptr;
  }
  if (face != nullptr && FT_Set_Pixel_Sizes(face, 0, 13) == 0) {
    font.loaded = true;
    for (int c = 32; c < 127; ++c) {
      if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        continue;
      }
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      auto& glyph = font.glyphs[static_cast<size_t>(c - 32)];
      for (unsigned y = 0; y < bitmap.rows; ++y) {
        const int row = kBaseline - slot->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= kCellHeight) continue;
        for (unsigned x = 0; x < bitmap.width; ++x) {
          const int column = slot->bitmap_left + static_cast<int>(x);
          if (column < 0 || column >= kCellWidth) continue;
          const uint8_t byte = bitmap.buffer[static_cast<int>(y) * bitmap.pitch + x / 8];
          if (byte & (0x80 >> (x % 8))) glyph[static_cast<size_t>(row)] |= 0x80 >> column;
        }
      }
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return font;
}

const Font& TheFont() {
  static const Font font = LoadFont();
  return font;
}

}  // namespace

bool TextFontAvailable() { return TheFont().loaded; }

const uint8_t* TextGlyphRows(char character) {
  const Font& font = TheFont();
  const auto code = static_cast<unsigned char>(character);
  if (!font.loaded || code < 32 || code >= 127) return nullptr;
  return font.glyphs[code - 32].data();
}

void RenderTextScreen(const uint8_t* text, uint8_t* out) {
  const Font& font = TheFont();
  for (int cell_y = 0; cell_y < 25; ++cell_y) {
    for (int cell_x = 0; cell_x < 80; ++cell_x) {
      const uint8_t character = text[2 * (cell_y * 80 + cell_x)];
      const uint8_t attribute = text[2 * (cell_y * 80 + cell_x) + 1];
      const uint8_t foreground = kAttributePalette[attribute & 0x0F];
      const uint8_t background = kAttributePalette[(attribute >> 4) & 0x07];
      const bool printable = font.loaded && character >= 32 && character < 127;
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = printable ? font.glyphs[character - 32][static_cast<size_t>(y)] : 0;
        uint8_t* row = out + (cell_y * kCellHeight + y) * kTextPictureWidth + cell_x * kCellWidth;
        for (int x = 0; x < kCellWidth; ++x) {
          row[x] = (bits & (0x80 >> x)) ? foreground : background;
        }
      }
    }
  }
}

}  // namespace hosts
