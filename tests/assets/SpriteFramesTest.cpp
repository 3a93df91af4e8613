// The built-in sprite records (format, palette, poses) and the walk's choice of frame.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/SpriteFrames.h"
#include "effects/IntroWalk.h"

namespace {

// Each record is 3803 bytes: a 10-byte header, 768 bytes of palette and 55 * 55 = 3025 pixels, so
// three make 11409. The size is asserted first, which ends the test before a wrong-sized array is
// read.
TEST(SpriteFrames, ThreeRecordsBackToBackWithTheirHeaders) {
  ASSERT_EQ(sizeof SpriteFrames, 11409u);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const uint8_t* record = SpriteFrame(n);
    EXPECT_EQ(record, SpriteFrames.data() + (n - 1) * 3803);
    EXPECT_EQ(std::memcmp(record, "RIX3", 4), 0);
    // Both sizes are stored low byte first.
    EXPECT_EQ(record[4] | record[5] << 8, 55);
    EXPECT_EQ(record[6] | record[7] << 8, 55);
    EXPECT_EQ(record[8], 0xAF);
    EXPECT_EQ(record[9], 0x00);
  }
}

TEST(SpriteFrames, PaletteIsBlackTheRampAndWhite) {
  const uint8_t ramp[17][3] = {
      {61, 60, 49}, {59, 58, 46}, {58, 55, 43}, {56, 53, 41}, {54, 50, 38}, {53, 48, 36},
      {51, 45, 33}, {50, 43, 31}, {48, 40, 29}, {47, 38, 27}, {43, 33, 23}, {41, 30, 20},
      {39, 28, 18}, {37, 25, 16}, {35, 23, 15}, {20, 8, 0},   {4, 21, 19},
  };
  for (int n = 1; n <= 3; ++n) {
    const uint8_t* palette = SpriteFrame(n) + 10;
    for (int entry = 0; entry < 256; ++entry) {
      for (int k = 0; k < 3; ++k) {
        // White is the default that the two tests below override; entries 1 to 15 and 33 to 255
        // keep it. Entry 32 takes the last ramp row, {4, 21, 19}.
        uint8_t want = 63;
        if (entry == 0) want = 0;
        if (entry >= 16 && entry <= 32) want = ramp[entry - 16][k];
        ASSERT_EQ(palette[entry * 3 + k], want) << "frame " << n << " entry " << entry;
      }
    }
  }
}

TEST(SpriteFrames, OneFigureWhoseLegsAloneChange) {
  // The pixels start after header and palette, 10 + 768 = 778.
  const uint8_t* pixels[3] = {SpriteFrame(1) + 778, SpriteFrame(2) + 778, SpriteFrame(3) + 778};
  for (int n = 0; n < 3; ++n) {
    int figure = 0;
    for (int i = 0; i < 3025; ++i) {
      const uint8_t c = pixels[n][i];
      // Pixels stop at 31, although the palette's ramp runs on to entry 32.
      ASSERT_TRUE(c == 0 || (c >= 16 && c <= 31)) << "frame " << n + 1 << " pixel " << i;
      figure += c != 0;
    }
    // More than 756 pixels must be non-zero, so an empty picture cannot pass.
    EXPECT_GT(figure, 3025 / 4) << "frame " << n + 1;
    // Rows 0 to 42 are the same in all three; rows 43 to 54 differ from each other pose.
    EXPECT_EQ(std::memcmp(pixels[n], pixels[0], 43 * 55), 0) << "frame " << n + 1;
    // Taking only earlier poses compares each pair once: 2 with 1, then 3 with 1 and 2.
    for (int m = 0; m < n; ++m) {
      EXPECT_NE(std::memcmp(pixels[n] + 43 * 55, pixels[m] + 43 * 55, 12 * 55), 0)
          << "frames " << m + 1 << " and " << n + 1;
    }
  }
}

TEST(WalkFrameSelection, SwitchesOnOneFourSevenTenAndKeepsOtherwise) {
  struct Case {
    int32_t counter;
    int previous, want;
  };
  // The last three rows start from frame 3 to show that the previous frame is kept, not worked out
  // from the counter: 2 gives 1 after frame 1 but 3 after frame 3.
  const Case cases[] = {
      {0, 1, 1},  {1, 2, 1},  {2, 1, 1}, {3, 1, 1},  {4, 1, 2},  {5, 2, 2},
      {6, 2, 2},  {7, 2, 3},  {8, 3, 3}, {9, 3, 3},  {10, 3, 2}, {11, 2, 2},
      {12, 2, 2}, {13, 2, 2}, {0, 3, 3}, {13, 3, 3}, {2, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectWalkFrame(c.counter, c.previous), c.want)
        << "counter " << c.counter << " after frame " << c.previous;
  }
}

}  // namespace
