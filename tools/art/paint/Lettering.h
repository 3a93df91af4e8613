// Text rendered from a real font with FreeType, as a coverage mask (0 to 255 per pixel) that the
// pictures shade into lettering. Glyphs can be widened so that they look right on the display,
// whose pixels are 1.2 times as tall as wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace art {

inline constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kSerifBoldFont =
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

struct Mask {
  int width = 0, height = 0;
  int baseline = 0;  // row of the baseline within the mask
  std::vector<uint8_t> cover;
  uint8_t At(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0 : cover[size_t(y) * width + x];
  }
  // Coverage 0..1 at a fractional position, bilinear.
  double Sample(double x, double y) const;
};

// Renders `text` (ASCII) at an em height of `pixel_height` pixels, widened `x_scale` times,
// with `tracking` extra pixels between letters. The mask is cropped to the ink with `margin`
// pixels of empty border. False, with a reason, when the font cannot be used.
bool RenderText(std::string_view text, const char* font_path, double pixel_height, double x_scale,
                double tracking, int margin, Mask& out, std::string& error);

// Same, ending the program with a message when the font cannot be used (the generator has no
// way on without its font).
Mask RenderTextOrDie(std::string_view text, const char* font_path, double pixel_height,
                     double x_scale, double tracking, int margin);

// Lettering at screen size: `text`, rendered `scale` times finer than the 320 x 200 screen, is
// placed with its top-left corner at (left, top) in those finer pixels; each screen pixel gets
// the ink's mean coverage (0 to 1) and the mean signed distance to its edge, in screen columns
// with a row counting `row_scale` columns (positive outside the ink).
void LetteringOnScreen(const Mask& text, int scale, int left, int top, double row_scale,
                       std::vector<double>& cover, std::vector<double>& distance);

}  // namespace art
