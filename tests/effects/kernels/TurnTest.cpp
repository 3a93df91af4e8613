// The half turn of Scene 6 in every form: the landmark pixels of a numbered picture, the literal
// form's bytes on random pictures, and no read of picture bytes 0 or 64000.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/kernels/KernelPath.h"
#include "effects/kernels/Turn.h"
#include "effects/kernels/TurnForms.h"
#include "tests/effects/kernels/GuardedBytes.h"

namespace {

using TurnForm = void (*)(uint8_t*, const uint8_t*);
struct NamedForm {
  const char* name;
  TurnForm turn;
};
const NamedForm kForms[] = {{"literal", TurnPictureLiteral},
                            {"portable", TurnPicturePortable},
                            {"vector", TurnPictureVector}};

// Picture offset j holds j mod 256.
TEST(TurnPictureTest, NumberedPictureLandmarks) {
  std::vector<uint8_t> picture(64000), screen(64000);
  for (uint32_t j = 0; j < 64000; ++j) picture[j] = static_cast<uint8_t>(j);
  const struct {
    uint32_t screen_offset;
    uint8_t value;
  } cases[] = {{0, 0}, {1, 255}, {319, 193}, {320, 192}, {63999, 1}, {32000, 0}, {16, 240}};
  for (const NamedForm& form : kForms) {
    std::fill(screen.begin(), screen.end(), 0xAA);
    form.turn(screen.data(), picture.data());
    for (const auto& c : cases) {
      EXPECT_EQ(screen[c.screen_offset], c.value) << form.name << " at " << c.screen_offset;
    }
  }
}

// Random pictures whose byte 0 lies on a faulting page, then whose byte 64000 does.
TEST(TurnPictureTest, FormsMatchTheLiteralAndReadOnlyBytes1To63999) {
  GuardedBytes after(64000), before(63999, GuardSide::kBefore);
  after.FillRandom(60);
  before.FillRandom(61);
  const uint8_t* pictures[] = {after.data(), before.data() - 1};
  GuardedBytes screen(64000);
  std::vector<uint8_t> expected(64000);
  for (const uint8_t* picture : pictures) {
    expected[0] = 0;
    for (uint32_t k = 1; k < 64000; ++k) expected[k] = picture[64000 - k];
    for (const NamedForm& form : kForms) {
      std::memset(screen.data(), 0xAA, 64000);
      form.turn(screen.data(), picture);
      ASSERT_EQ(0, std::memcmp(screen.data(), expected.data(), 64000)) << form.name;
    }
  }
}

TEST(TurnPictureTest, EveryKernelPathGivesTheSameBytes) {
  const KernelPath saved = CurrentKernelPath();
  GuardedBytes picture(64000);
  picture.FillRandom(62);
  std::vector<uint8_t> expected(64000), actual(64000);
  TurnPictureLiteral(expected.data(), picture.data());
  for (KernelPath path : {KernelPath::kLiteral, KernelPath::kPortable, KernelPath::kVector}) {
    SelectKernelPath(path);
    std::fill(actual.begin(), actual.end(), 0x55);
    TurnPicture(actual.data(), picture.data());
    EXPECT_EQ(actual, expected) << static_cast<int>(path);
  }
  SelectKernelPath(saved);
}

}  // namespace
