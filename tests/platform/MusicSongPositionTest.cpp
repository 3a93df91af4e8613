// SongPosition as the scenes count it: the order list without its skip markers and cut at its end
// marker, rows at speed ticks each, the wrap to order 0, pattern breaks, and the order index that
// reads one less while a row that jumps or loops back lasts. Played on the silent driver, where
// every interrupt is one tick; the last test plays the same songs on the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/platform/MusicTestRun.h"

namespace musictest {
namespace {

using PositionList = std::vector<std::pair<int, int>>;

// Every row of each order index in `orders`, in turn.
PositionList WholePatterns(const std::vector<int>& orders) {
  PositionList positions;
  for (int order : orders) {
    for (int row = 0; row < 64; ++row) positions.emplace_back(order, row);
  }
  return positions;
}

PositionList Prefix(const PositionList& positions, size_t count) {
  return PositionList(positions.begin(), positions.begin() + std::min(count, positions.size()));
}

TEST(SongPosition, CountsTheOrderListWithoutSkipsUpToItsEnd) {
  struct Case {
    std::vector<uint8_t> orders;
    int patterns;
    std::vector<int> order_indices;  // as SongPosition shows them, wrap included
  };
  const Case cases[] = {
      {{0, 254, 1, 254, 254, 2, 255, 1}, 3, {0, 1, 2, 0}},
      {{254, 0, 1, 255}, 2, {0, 1, 0}},
      {{0, 254, 1, 255, 2, 0}, 3, {0, 1, 0}},
      {{1, 0}, 2, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Script script;
    script.module = s3m::Write(EmptyModule(c.orders, c.patterns));
    script.listen_ns = (64 * c.order_indices.size() + 1) * 20'000'000ull;
    const Outcome outcome = PlayMusic(script);
    const PositionList expected = WholePatterns(c.order_indices);
    EXPECT_EQ(Prefix(Positions(outcome.seen), expected.size()), expected)
        << "orders of " << c.orders.size() << " entries starting " << int{c.orders[0]};
  }
}

TEST(SongPosition, EachRowLastsSpeedTicksAndTheSongWraps) {
  Script script;
  script.module = s3m::Write(EmptyModule({0, 1, 255}, 2, /*speed=*/3));
  script.listen_ns = (3 * 64 * 2 + 10) * 20'000'000ull;
  const Outcome outcome = PlayMusic(script);
  EXPECT_TRUE(outcome.position_named);
  const PositionList expected = WholePatterns({0, 1, 0});
  EXPECT_EQ(Prefix(Positions(outcome.seen), 128 + 3), Prefix(expected, 128 + 3));
  const std::vector<int> runs = RunLengths(outcome.seen);
  ASSERT_GE(runs.size(), 130u);
  for (size_t i = 0; i < 130; ++i) EXPECT_EQ(runs[i], 3) << "row run " << i;
}

TEST(SongPosition, PatternBreakLandsOnTheDecimalRowOfItsParameter) {
  struct Case {
    int break_order;  // which of the two orders holds C at row 5
    uint8_t parameter;
    std::pair<int, int> lands_on;
  };
  // Parameters past the last row (64 and up, and those that read as 100 or more) land on row 63.
  const Case cases[] = {
      {0, 0x16, {1, 16}}, {0, 0x00, {1, 0}},  {0, 0x1F, {1, 25}}, {0, 0x63, {1, 63}},
      {0, 0x64, {1, 63}}, {0, 0x99, {1, 63}}, {0, 0xFF, {1, 63}}, {1, 0x10, {0, 10}},
  };
  for (const Case& c : cases) {
    s3m::Module module = EmptyModule({0, 1}, 2, /*speed=*/2);
    module.patterns[c.break_order].at(5, 1) = Command('C', c.parameter);
    Script script;
    script.module = s3m::Write(module);
    script.listen_ns = 2 * (64 + 64 + 8) * 20'000'000ull;
    const PositionList seen = Positions(PlayMusic(script).seen);
    const auto at = std::find(seen.begin(), seen.end(), std::make_pair(c.break_order, 5));
    ASSERT_NE(at, seen.end());
    ASSERT_NE(at + 1, seen.end());
    EXPECT_EQ(*(at + 1), c.lands_on) << "C" << std::hex << int{c.parameter};
    // Rows before the break row of the pattern are all there.
    EXPECT_EQ(*(at - 1), std::make_pair(c.break_order, 4));
  }
}

TEST(SongPosition, OrderReadsOneLessWhileARowJumpsOrLoopsBack) {
  struct Case {
    const char* what;
    std::vector<uint8_t> orders;
    int patterns;
    // (pattern, row, channel, command) cells to place
    std::vector<std::tuple<int, int, int, s3m::Cell>> cells;
    PositionList expected;  // the first positions seen
  };
  const Case cases[] = {
      {"B02 on row 2",
       {0, 1, 2},
       3,
       {{0, 2, 1, Command('B', 2)}},
       {{0, 0}, {0, 1}, {1, 2}, {2, 0}, {2, 1}}},
      {"B00 on the last order",
       {0, 1},
       2,
       {{0, 0, 0, Command('C', 0)}, {1, 1, 3, Command('B', 0)}},
       {{0, 0}, {1, 0}, {255, 1}, {0, 0}, {1, 0}}},
      {"B past the list",
       {0, 1},
       2,
       {{0, 1, 0, Command('B', 9)}},
       {{0, 0}, {255, 1}, {0, 0}, {255, 1}}},
      {"B02 and C05 on one row",
       {0, 1, 2},
       3,
       {{0, 1, 0, Command('B', 2)}, {0, 1, 1, Command('C', 0x05)}},
       {{0, 0}, {1, 1}, {2, 5}, {2, 6}}},
      {"SB0 on row 1, SB2 on row 3",
       {0, 1},
       2,
       {{0, 0, 0, Command('C', 0)}, {1, 1, 2, Command('S', 0xB0)}, {1, 3, 2, Command('S', 0xB2)}},
       {{0, 0},
        {1, 0},
        {1, 1},
        {1, 2},
        {0, 3},
        {1, 1},
        {1, 2},
        {0, 3},
        {1, 1},
        {1, 2},
        {1, 3},
        {1, 4}}},
      {"SB1 without SB0",
       {0, 1},
       2,
       {{0, 0, 0, Command('C', 0)}, {1, 2, 0, Command('S', 0xB1)}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    s3m::Module module = EmptyModule(c.orders, c.patterns, /*speed=*/2);
    for (const auto& [pattern, row, channel, cell] : c.cells) {
      module.patterns[pattern].at(row, channel) = cell;
    }
    Script script;
    script.module = s3m::Write(module);
    script.listen_ns = 2 * 40 * 20'000'000ull;
    const Outcome outcome = PlayMusic(script);
    EXPECT_EQ(Prefix(Positions(outcome.seen), c.expected.size()), c.expected) << c.what;
    // The reading holds for every tick of the row: each run of one position is one row long.
    const std::vector<int> runs = RunLengths(outcome.seen);
    for (size_t i = 0; i < c.expected.size() && i < runs.size(); ++i) {
      EXPECT_EQ(runs[i], 2) << c.what << ", position " << i;
    }
  }
}

}  // namespace
}  // namespace musictest
