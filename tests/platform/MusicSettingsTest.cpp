// Reading the card's place from ULTRASND.
#include <gtest/gtest.h>

#include "platform/MusicPlayer.h"

namespace {

// Runs each string through ParseCardPlace and compares the result field by field. The fifth field
// may be missing, as in "2A0,1,1,5", but three fields are too few.
TEST(MusicCardPlace, PortInHexAndTheFourthFieldAsTheLine) {
  constexpr uint8_t kNone = kNoDmaChannel;
  struct Case {
    const char* value;
    bool valid;
    uint16_t port;
    uint8_t line;
    uint8_t dma;
  };
  const Case cases[] = {
      {"240,5,5,11,11", true, 0x240, 11, 5},
      {"220,1,1,7,7", true, 0x220, 7, 1},
      {"2A0,1,1,5", true, 0x2A0, 5, 1},
      {"240,5,5,2,2", true, 0x240, 9, 5},  // 2 arrives as 9
      {"240,3,3,5,5", true, 0x240, 5, 3},
      {"240,0,0,5,5", true, 0x240, 5, 0},
      {"240,4,4,5,5", true, 0x240, 5, kNone},  // 4 is the cascade: no DMA, the card still plays
      {"240,9,9,5,5", true, 0x240, 5, kNone},
      {"240,5,5,1,1", false, 0, 0, 0},
      {"240,5,5,16,16", false, 0, 0, 0},
      {"240,5,5", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"nonsense", false, 0, 0, 0},
      {"80,5,5,11,11", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CardPlace place = {0, 0, 0};
    EXPECT_EQ(ParseCardPlace(c.value, place), c.valid) << c.value;
    // Rejected rows hold only filler zeros, so what a failed parse leaves in place goes unchecked.
    if (c.valid) {
      EXPECT_EQ(place.base_port, c.port) << c.value;
      EXPECT_EQ(place.irq_line, c.line) << c.value;
      EXPECT_EQ(place.dma_channel, c.dma) << c.value;
    }
  }
  CardPlace place = {0, 0, 0};
  // getenv returns null for an unset variable, so null must be refused like the empty string.
  EXPECT_FALSE(ParseCardPlace(nullptr, place));
}

}  // namespace
