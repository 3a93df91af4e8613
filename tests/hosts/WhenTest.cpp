// The grammar of moments: the ways players write a time, song positions and scenes, what each
// reads as, and the texts that read as nothing (so a typo fails the command line rather than
// landing silently somewhere else).
#include <gtest/gtest.h>

#include "hosts/common/When.h"

namespace {

using hosts::When;
// Nanoseconds in a second. The ull suffix makes the products below 64-bit: 4500 * kS is 4.5e12,
// far past 32 bits.
constexpr uint64_t kS = 1'000'000'000ull;

// The helpers fill the fields their kind does not use with zero, so an expected moment has no
// field left to chance.
When Time(uint64_t ns) { return {When::Kind::kTime, ns, 0, 0, 0}; }
// The casts are needed because braces refuse to narrow an int. They also wrap silently, 256 to 0,
// so pass at most 255.
When Position(int order, int row) {
  return {When::Kind::kPosition, 0, static_cast<uint8_t>(order), static_cast<uint8_t>(row), 0};
}
When Scene(int scene) { return {When::Kind::kScene, 0, 0, 0, static_cast<uint8_t>(scene)}; }

// Several spellings share one written form: a time comes back as plain seconds without trailing
// zeros, so 2:30, 2m30s and 2m30 all give 150, and a position gains its row, order:8 becoming
// order:8:0.
TEST(When, ReadsEachFormAndWritesItBack) {
  const struct {
    const char* text;
    When when;
    const char* written;
  } cases[] = {
      {"150", Time(150 * kS), "150"},
      {"61.5", Time(61 * kS + kS / 2), "61.5"},
      {".25", Time(kS / 4), "0.25"},
      {"0", Time(0), "0"},
      {"2:30", Time(150 * kS), "150"},
      {"0:05", Time(5 * kS), "5"},
      {"2:30.5", Time(150 * kS + kS / 2), "150.5"},
      {"75:00", Time(4500 * kS), "4500"},
      {"1:02:30", Time(3750 * kS), "3750"},
      {"2m30s", Time(150 * kS), "150"},
      {"2m30", Time(150 * kS), "150"},
      {"2m", Time(120 * kS), "120"},
      {"90s", Time(90 * kS), "90"},
      {"1.5s", Time(kS + kS / 2), "1.5"},
      {"1h2m", Time(3720 * kS), "3720"},
      {"1.5m", Time(90 * kS), "90"},
      {"4m23.000000001s", Time(263 * kS + 1), "263.000000001"},
      {"order:8", Position(8, 0), "order:8:0"},
      {"order:2:30", Position(2, 30), "order:2:30"},
      {"order:255:63", Position(255, 63), "order:255:63"},
      {"scene:1", Scene(1), "scene:1"},
      {"scene:9", Scene(9), "scene:9"},
  };
  for (const auto& c : cases) {
    // Fresh for each text, so no result carries over from the case before.
    When when;
    ASSERT_TRUE(hosts::ParseWhen(c.text, when)) << c.text;
    EXPECT_EQ(when, c.when) << c.text;
    EXPECT_EQ(hosts::WhenText(when), c.written) << c.text;
  }
}

// After a colon come exactly two digits below 60; units run from large to small, each once; only
// the last part may have a fraction, of nine digits at most. Twenty nines of seconds overflow
// 64-bit nanoseconds. Orders end at 255, rows at 63, and scenes run from 1 to 9.
TEST(When, RefusesWhatIsNoMoment) {
  for (const char* text : {"",
                           ".",
                           "soon",
                           "-3",
                           "+3",
                           "1e3",
                           "1.2.3",
                           "2:5",
                           "2:75",
                           "2:030",
                           ":30",
                           "2:",
                           "1:2:3:4",
                           "1:60:00",
                           "2:30s",
                           "2m75s",
                           "1h90m",
                           "30s2m",
                           "2m2m",
                           "1h30",
                           "2.5m30s",
                           "5x",
                           "m",
                           "s",
                           "1.0000000001",
                           "99999999999999999999",
                           "order:",
                           "order:x",
                           "order:256",
                           "order:4:64",
                           "order::5",
                           "order:1:",
                           "scene:",
                           "scene:0",
                           "scene:10",
                           "scene:1.5",
                           "Scene:2",
                           " 150",
                           "150 "}) {
    // Starts from a moment that is not all zeros, so a parser that clears or half fills its result
    // before refusing is caught below.
    When when = Scene(3);
    EXPECT_FALSE(hosts::ParseWhen(text, when)) << "'" << text << "'";
    EXPECT_EQ(when, Scene(3)) << text;  // left as it was
  }
}

}  // namespace
