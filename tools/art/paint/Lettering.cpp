// FreeType rendering of a line of text into a coverage mask: unhinted outlines (so scaling stays
// exact), kerning where the font has it, glyphs blended by maximum where they touch.
#include "tools/art/paint/Lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/art/DetMath.h"
#include "tools/art/paint/Distance.h"

namespace art {

// Turns a line of text into a tightly cropped 8-bit coverage mask, then reduces such a mask to
// per-pixel cover and edge distance on a 320 x 200 screen. Glyphs are rendered and placed first
// and merged only once the bounds of their ink are known. The screen step takes a mask drawn
// `scale` times too large and averages it down. Masks can also be read between pixels, by bilinear
// blending to 0..1.
double Mask::Sample(double x, double y) const {
  const double fx = dm::Floor(x), fy = dm::Floor(y);
  const int ix = int(fx), iy = int(fy);
  const double tx = x - fx, ty = y - fy;
  const double a = dm::Mix(At(ix, iy), At(ix + 1, iy), tx);
  const double b = dm::Mix(At(ix, iy + 1), At(ix + 1, iy + 1), tx);
  return dm::Mix(a, b, ty) / 255.0;
}

namespace {

// Owns its pixels, so it outlives the FreeType face that drew it.
struct Placed {
  int x = 0, y = 0;  // top-left of the glyph bitmap, baseline at y = 0
  int width = 0, rows = 0, pitch = 0;
  std::vector<uint8_t> bits;
};

}  // namespace

// Returns false with `error` set, leaving `out` untouched, if FreeType, the font or the ink is
// missing.
bool RenderText(std::string_view text, const char* font_path, double pixel_height, double x_scale,
                double tracking, int margin, Mask& out, std::string& error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = "cannot start FreeType";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, font_path, 0, &face) != 0) {
    FT_Done_FreeType(library);
    error = std::string("cannot load the font ") + font_path;
    return false;
  }
  // At 72 dpi a point is a pixel, so sizes are pixels times 64; `x_scale` widens only the
  // horizontal size.
  FT_Set_Char_Size(face, FT_F26Dot6(dm::RoundToInt(pixel_height * x_scale * 64)),
                   FT_F26Dot6(dm::RoundToInt(pixel_height * 64)), 72, 72);
  std::vector<Placed> glyphs;
  long pen = 0;  // 26.6
  FT_UInt previous = 0;
  for (char ch : text) {
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(ch)));
    // Index 0 is the missing glyph, so it also serves as "no previous" for the first character.
    if (previous != 0 && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kern);
      pen += kern.x;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    Placed g;
    // Adding 32, half of 64, rounds the pen to the nearest pixel: 100 (1.56 pixels) gives 132 >> 6
    // = 2. The pen itself keeps its fraction, so rounding errors do not build up along the line.
    g.x = int((pen + 32) >> 6) + slot->bitmap_left;
    g.y = -slot->bitmap_top;
    g.width = int(slot->bitmap.width);
    g.rows = int(slot->bitmap.rows);
    g.pitch = slot->bitmap.pitch;
    // Copied because the next FT_Load_Glyph reuses the slot's bitmap.
    g.bits.assign(slot->bitmap.buffer, slot->bitmap.buffer + size_t(g.rows) * std::abs(g.pitch));
    glyphs.push_back(std::move(g));
    pen += slot->advance.x + long(dm::RoundToInt(tracking * 64));
    previous = index;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // The bounds start inside out, so text without ink, such as spaces, leaves x1 below x0.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (const Placed& g : glyphs) {
    for (int r = 0; r < g.rows; ++r) {
      for (int c = 0; c < g.width; ++c) {
        if (g.bits[size_t(r) * g.pitch + c] == 0) continue;
        x0 = std::min(x0, g.x + c);
        x1 = std::max(x1, g.x + c);
        y0 = std::min(y0, g.y + r);
        y1 = std::max(y1, g.y + r);
      }
    }
  }
  if (x1 < x0) {
    error = "the text has no ink";
    return false;
  }
  out.width = x1 - x0 + 1 + 2 * margin;
  out.height = y1 - y0 + 1 + 2 * margin;
  // Row of the mask where y = 0 lands: ink starting at y0 = -30 with margin 2 gives 32.
  out.baseline = margin - y0;
  out.cover.assign(size_t(out.width) * out.height, 0);
  for (const Placed& g : glyphs) {
    for (int r = 0; r < g.rows; ++r) {
      for (int c = 0; c < g.width; ++c) {
        const int x = g.x + c - x0 + margin, y = g.y + r - y0 + margin;
        uint8_t& dst = out.cover[size_t(y) * out.width + x];
        // The maximum cannot overflow a byte where glyphs overlap, as a sum could.
        dst = std::max(dst, g.bits[size_t(r) * g.pitch + c]);
      }
    }
  }
  return true;
}

Mask RenderTextOrDie(std::string_view text, const char* font_path, double pixel_height,
                     double x_scale, double tracking, int margin) {
  Mask mask;
  std::string error;
  if (!RenderText(text, font_path, pixel_height, x_scale, tracking, margin, mask, error)) {
    fprintf(stderr, "quorvint-make-data: %s\n", error.c_str());
    exit(1);
  }
  return mask;
}

// The copy does not clip, so `left` and `top`, in fine pixels, must keep the whole mask on the
// canvas.
void LetteringOnScreen(const Mask& text, int scale, int left, int top, double row_scale,
                       std::vector<double>& cover, std::vector<double>& distance) {
  const int w = 320 * scale, h = 200 * scale;
  std::vector<uint8_t> canvas(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      canvas[size_t(top + y) * w + left + x] = text.cover[size_t(y) * text.width + x];
    }
  }
  const std::vector<double> fine = SignedDistance(canvas, w, h, 128, row_scale);
  cover.assign(64000, 0);
  distance.assign(64000, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double c = 0, d = 0;
      for (int j = 0; j < scale; ++j) {
        for (int i = 0; i < scale; ++i) {
          const size_t k = size_t(y * scale + j) * w + x * scale + i;
          c += canvas[k];
          d += fine[k];
        }
      }
      cover[size_t(y) * 320 + x] = c / (255.0 * scale * scale);
      // One division by scale squared averages the samples, the third turns fine pixels into
      // screen pixels: at scale 4, sixteen samples of 8 sum to 128, and 128 / 64 = 2.
      distance[size_t(y) * 320 + x] = d / (scale * scale * scale);
    }
  }
}

}  // namespace art
