// The half turn of Scene 6: the landmark pixels of a numbered picture, and the whole screen on
// random pictures with no read of picture bytes 0 or 64000.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/kernels/Turn.h"
#include "tests/effects/kernels/GuardedBytes.h"

namespace {

// Picture offset j holds j mod 256.
TEST(TurnPictureTest, NumberedPictureLandmarks) {
  std::vector<uint8_t> picture(64000), screen(64000, 0xAA);
  for (uint32_t j = 0; j < 64000; ++j) picture[j] = static_cast<uint8_t>(j);
  const struct {
    uint32_t screen_offset;
    uint8_t value;
  } cases[] = {{0, 0}, {1, 255}, {319, 193}, {320, 192}, {63999, 1}, {32000, 0}, {16, 240}};
  TurnPicture(screen.data(), picture.data());
  for (const auto& c : cases) EXPECT_EQ(screen[c.screen_offset], c.value) << c.screen_offset;
}

// Random pictures whose byte 0 lies on a faulting page, then whose byte 64000 does.
TEST(TurnPictureTest, ReadsOnlyBytes1To63999) {
  GuardedBytes after(64000), before(63999, GuardSide::kBefore);
  after.FillRandom(60);
  before.FillRandom(61);
  const uint8_t* pictures[] = {after.data(), before.data() - 1};
  GuardedBytes screen(64000);
  std::vector<uint8_t> expected(64000);
  for (const uint8_t* picture : pictures) {
    expected[0] = 0;
    for (uint32_t k = 1; k < 64000; ++k) expected[k] = picture[64000 - k];
    std::memset(screen.data(), 0xAA, 64000);
    TurnPicture(screen.data(), picture);
    ASSERT_EQ(0, std::memcmp(screen.data(), expected.data(), 64000));
  }
}

}  // namespace
