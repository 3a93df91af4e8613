// The photosensitivity measure of a recording: frames in linear light, the transitions of each
// location (a 20 x 20 cell or a pixel) and, for every second, the flash rate that at least a
// quarter of the screen reaches.
//
// Relative luminance is computed from sRGB with the Rec. 709 weights. A general transition is a
// change of at least 0.1 in relative luminance between a local extreme and a later value, where
// the darker of the two lies below 0.8; a saturated-red transition is a change of at least 20/320
// in R - G - B (linear) to or from a state whose red share R / (R + G + B) is at least 0.8. A
// flash is a pair of opposing transitions; more than three flashes in any second fail.
//
// Stripes are measured on single frames, along rays from the centre of the screen (where the
// tunnels' rings and the word map's outlines lie across them): the same general transitions,
// followed outward along each ray, bound stripes; more than five light-dark pairs of stripes in a
// row, none of them wider than kStripeWidth, make a pattern, and a frame fails when patterns
// cover more than a quarter of the screen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace flash {

inline constexpr float kLuminanceStep = 0.1f;
inline constexpr float kDarkerBelow = 0.8f;
inline constexpr float kRedShare = 0.8f;
inline constexpr float kRedStep = 20.0f / 320.0f;
inline constexpr int kCellSide = 20;
inline constexpr double kScreenShare = 0.25;
inline constexpr double kFlashLimit = 3.0;

// One frame as the measure sees it: relative luminance and red value (R - G - B where the red
// share reaches 0.8, else 0) of every pixel, row by row, and of every cell (from the cell's mean
// linear colour), cells row by row with partial ones at the right and bottom edges.
struct LinearFrame {
  int width = 0, height = 0;
  std::vector<float> luminance, red;
  std::vector<float> cell_luminance, cell_red;
};

// The linear value of an 8-bit sRGB component.
float LinearFromSrgb(uint8_t c);
// An indexed frame (palette: 8-bit red, green, blue per entry) or an RGBA one.
LinearFrame FromIndexed(int width, int height, const uint8_t* pixels,
                        const std::vector<uint8_t>& palette);
LinearFrame FromRgba(int width, int height, const uint8_t* rgba);

inline constexpr int kStripePairs = 5;        // more pairs than this make a pattern
inline constexpr double kStripeWidth = 25.0;  // pixels; a wider band is not a stripe
inline constexpr double kStripeShare = 0.25;  // of the screen that patterns may cover

// The share of the frame (0 to 1) that lies on patterns of stripes along rays from its centre.
double StripeShare(const LinearFrame& frame);
inline bool StripesFail(double share) { return share > kStripeShare; }

// Flashes per second over at least a quarter of the screen, in the second ending at one frame.
struct SecondFigures {
  double cells = 0, pixels = 0, red_cells = 0, red_pixels = 0;
  double Worst() const;
  bool Fails() const { return Worst() > kFlashLimit; }
};

// Feeds frames in display order and measures the second (the last `window` frames) after each.
class FlashMeter {
 public:
  explicit FlashMeter(int window);
  ~FlashMeter();
  FlashMeter(const FlashMeter&) = delete;
  FlashMeter& operator=(const FlashMeter&) = delete;

  SecondFigures Add(const LinearFrame& frame);
  // A gap in the recording: the next frame starts afresh, with nothing counted before it.
  void Break();

 private:
  struct Measure;
  void Start(int width, int height);
  int window_;
  int width_ = 0, height_ = 0;
  std::array<std::unique_ptr<Measure>, 4> measures_;  // cells, pixels, red cells, red pixels
};

}  // namespace flash
