// Indexed pixels to XRGB: the widening of the DAC's 6-bit components, and every table loop against
// the literal per-pixel expansion for lengths that do and do not fill their last step.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hosts/window/PaletteToRgb.h"
#include "hosts/window/PaletteToRgbForms.h"

namespace {

TEST(PaletteToRgbTest, WidensSixBitComponentsIntoXrgb) {
  std::vector<uint8_t> dac(768, 0);
  const struct {
    uint8_t index, red, green, blue;
    uint32_t rgb;
  } cases[] = {
      {0, 0, 0, 0, 0x00000000},      {1, 63, 63, 63, 0x00FFFFFF}, {2, 63, 0, 0, 0x00FF0000},
      {3, 0, 63, 0, 0x0000FF00},     {4, 0, 0, 63, 0x000000FF},   {5, 32, 16, 1, 0x00824104},
      {255, 15, 47, 31, 0x003CBE7D},
  };
  for (const auto& c : cases) {
    dac[3 * c.index] = c.red;
    dac[3 * c.index + 1] = c.green;
    dac[3 * c.index + 2] = c.blue;
  }
  uint32_t lut[256];
  BuildRgbLut(dac.data(), lut);
  for (const auto& c : cases) {
    EXPECT_EQ(lut[c.index], c.rgb) << "colour " << int{c.index};
    uint32_t literal = 0;
    PaletteToRgbLiteral(&c.index, 1, dac.data(), &literal);
    EXPECT_EQ(literal, c.rgb) << "colour " << int{c.index};
  }
}

TEST(PaletteToRgbTest, TableLoopsMatchTheLiteralExpansion) {
  std::mt19937 random(70);
  std::vector<uint8_t> dac(768), pixels(64003);
  for (auto& d : dac) d = static_cast<uint8_t>(random() & 0x3F);
  for (auto& p : pixels) p = static_cast<uint8_t>(random());
  uint32_t lut[256];
  BuildRgbLut(dac.data(), lut);
  using Form = void (*)(const uint8_t*, size_t, const uint32_t*, uint32_t*);
  const struct {
    const char* name;
    Form convert;
  } forms[] = {{"selected", PaletteToRgb},
               {"portable", PaletteToRgbPortable},
               {"sse4.1", PaletteToRgbHasSse41() ? PaletteToRgbSse41 : PaletteToRgbPortable}};
  for (size_t count :
       {size_t{0}, size_t{1}, size_t{7}, size_t{15}, size_t{17}, size_t{64000}, size_t{64003}}) {
    // One spare word past the end shows a loop that writes too far.
    std::vector<uint32_t> expected(count + 1, 0xDEADBEEF), actual(count + 1);
    PaletteToRgbLiteral(pixels.data(), count, dac.data(), expected.data());
    for (const auto& form : forms) {
      std::fill(actual.begin(), actual.end(), 0xDEADBEEF);
      form.convert(pixels.data(), count, lut, actual.data());
      ASSERT_EQ(actual, expected) << form.name << ", " << count << " pixels";
    }
  }
}

}  // namespace
