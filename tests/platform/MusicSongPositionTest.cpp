// SongPosition as the scenes count it: the order list without its skip markers and cut at its end
// marker, rows at speed ticks each, the wrap to order 0, pattern breaks, and the order index that
// reads one less while a row that jumps or loops back lasts. Played on the silent driver, where
// every interrupt is one tick; the last test plays the same songs on the card.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/MusicPlayer.h"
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

// libxmp's own walk through a module, one entry per tick: its order index and row, and whether
// the tick is the first of a row. Breaks past the last row land on it, as the loader makes them.
struct PlayerTick {
  int order;
  int row;
  bool first;
  int time_ms;  // the player's time, which starts again when the song does
};
std::vector<PlayerTick> PlayerWalk(const std::vector<uint8_t>& bytes, int ticks) {
  std::vector<PlayerTick> walk;
  xmp_context player = xmp_create_context();
  xmp_set_player(player, XMP_PLAYER_SMPCTL, XMP_SMPCTL_SKIP);
  EXPECT_EQ(xmp_load_module_from_memory(player, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info module;
  xmp_get_module_info(player, &module);
  ClampBreaks(*module.mod);
  xmp_start_player(player, 8000, 0);
  for (int k = 0; k < ticks && xmp_play_frame(player) == 0; ++k) {
    xmp_frame_info info;
    xmp_get_frame_info(player, &info);
    walk.push_back({info.pos, info.row, info.frame == 0, info.time});
  }
  xmp_end_player(player);
  xmp_release_module(player);
  xmp_free_context(player);
  return walk;
}

bool RowHolds(const s3m::Module& module, int order, int row, char letter) {
  const s3m::Pattern& pattern = module.patterns.at(module.orders.at(order));
  for (const s3m::Cell& cell : pattern.rows.at(row)) {
    if (cell.command == s3m::Command(letter)) return true;
  }
  return false;
}

// What SongPosition should read at every tick of `walk` (up to its last row start): a row's own
// order index, but one less than the order it goes to while a row that jumps (B) lasts, and one
// less than its own while a row lasts that the player sends elsewhere than the next row of the
// same order without a break or jump (a pattern loop), unless the song starts again there.
PositionList ExpectedReadings(const s3m::Module& module, const std::vector<PlayerTick>& walk) {
  PositionList readings;
  size_t row_start = 0;
  for (size_t next = 1; next < walk.size(); ++next) {
    if (!walk[next].first) continue;
    const PlayerTick& here = walk[row_start];
    int order = here.order;
    if (RowHolds(module, here.order, here.row, 'B')) {
      order = walk[next].order - 1;
    } else if (!RowHolds(module, here.order, here.row, 'C') && walk[next].order == here.order &&
               walk[next].row != here.row + 1 && walk[next].time_ms > here.time_ms) {
      order = here.order - 1;
    }
    for (size_t k = row_start; k < next; ++k) readings.emplace_back(order & 0xFF, walk[k].row);
    row_start = next;
  }
  return readings;
}

// "0:0-3 255:4 0:2" -> (0,0) (0,1) (0,2) (0,3) (255,4) (0,2): readings, each row once.
PositionList ParseReadings(const std::string& text) {
  PositionList readings;
  std::istringstream in(text);
  for (std::string item; in >> item;) {
    int order = 0, first = 0, last = -1;
    char colon = 0, dash = 0;
    std::istringstream part(item);
    part >> order >> colon >> first;
    if (part >> dash >> last) {
      for (int row = first; row <= last; ++row) readings.emplace_back(order, row);
    } else {
      readings.emplace_back(order, first);
    }
  }
  return readings;
}

PositionList Collapsed(const PositionList& readings) {
  PositionList collapsed;
  for (const auto& reading : readings) {
    if (collapsed.empty() || collapsed.back() != reading) collapsed.push_back(reading);
  }
  return collapsed;
}

// When tick `k` (from 0) shows, after StartPlayback: the silent driver plays it on interrupt
// k + 1 of the 50 Hz timer; the card lets it be heard when its first frame plays, 62 timer steps
// a tick at tempo 125.
uint64_t TickNs(bool card, uint64_t k) {
  if (card) return FrameNs(k * 62 * 320 * machine::kAudioRate / 1'000'000);
  return (k + 1) * 23863 * kNsPerSecond / 1193182;
}

// The order index reads one less exactly while a row that the player sends back (a pattern loop)
// or elsewhere (a jump) lasts; fixture modules for each of the player's loop rules, each checked
// against libxmp's own walk tick by tick on the silent driver and refresh by refresh on both.
TEST(SongPosition, OrderReadsOneLessWhileARowJumpsOrLoopsBack) {
  struct Case {
    const char* what;
    std::vector<uint8_t> orders;
    int patterns;
    // (pattern, row, channel, command) cells to place
    std::vector<std::tuple<int, int, int, s3m::Cell>> cells;
    const char* readings;  // the first readings, each row once
  };
  const s3m::Cell loop_start = Command('S', 0xB0);
  const auto loop = [](int times) { return Command('S', static_cast<uint8_t>(0xB0 + times)); };
  const Case cases[] = {
      {"B02 on row 2", {0, 1, 2}, 3, {{0, 2, 1, Command('B', 2)}}, "0:0-1 1:2 2:0-1"},
      {"B00 on the last order",
       {0, 1},
       2,
       {{0, 0, 0, Command('C', 0)}, {1, 1, 3, Command('B', 0)}},
       "0:0 1:0 255:1 0:0 1:0"},
      {"B past the list", {0, 1}, 2, {{0, 1, 0, Command('B', 9)}}, "0:0 255:1 0:0 255:1"},
      {"B02 counts the order list without its skip markers",
       {0, s3m::kOrderSkip, 1, s3m::kOrderSkip, 2, s3m::kOrderEnd, 1},
       3,
       {{0, 2, 1, Command('B', 2)}, {2, 1, 1, Command('C', 0)}},
       "0:0-1 1:2 2:0-1 0:0-1 1:2"},
      {"B02 and C05 on one row",
       {0, 1, 2},
       3,
       {{0, 1, 0, Command('B', 2)}, {0, 1, 1, Command('C', 0x05)}},
       "0:0 1:1 2:5-6"},
      {"a loop alone: SB0 on row 1, SB2 on row 3",
       {0, 1},
       2,
       {{0, 0, 0, Command('C', 0)}, {1, 1, 2, loop_start}, {1, 3, 2, loop(2)}},
       "0:0 1:0-2 0:3 1:1-2 0:3 1:1-4"},
      {"a loop's second pass through its end goes on",
       {0, 1},
       2,
       {{0, 1, 0, loop_start}, {0, 3, 0, loop(1)}},
       "0:0-2 255:3 0:1-4"},
      {"a row delay stretches a loop's end",
       {0, 1},
       2,
       {{0, 1, 0, loop_start}, {0, 3, 0, loop(1)}, {0, 3, 2, Command('S', 0xE2)}},
       "0:0-2 255:3 0:1-4"},
      {"a break on the loop's end wins, and the loop goes back after the row it lands on",
       {0, 1},
       2,
       {{0, 2, 0, loop_start}, {0, 4, 0, loop(1)}, {0, 4, 1, Command('C', 0x10)}},
       "0:0-4 0:10 1:2-63 0:0-4 1:10-12"},
      {"a jump on the loop's end wins, and the loop goes back after the row it lands on",
       {0, 1, 2},
       3,
       {{0, 2, 0, loop_start}, {0, 4, 0, loop(1)}, {0, 4, 1, Command('B', 2)}},
       "0:0-3 1:4 1:0 2:2-63 0:0-3 1:4 2:0-3"},
      {"nested loops",
       {0, 1},
       2,
       {{0, 0, 0, loop_start}, {0, 5, 0, loop(1)}, {0, 2, 1, loop_start}, {0, 3, 1, loop(1)}},
       "0:0-2 255:3 0:2-4 255:5 0:0-2 255:3 0:2-6"},
      {"SB1 without SB0",
       {0, 1},
       2,
       {{0, 0, 0, Command('C', 0)}, {1, 2, 0, loop(1)}},
       "0:0 1:0-1 0:2 1:0-3"},
      {"a start set in an earlier pattern",
       {0, 1},
       2,
       {{0, 5, 0, loop_start}, {1, 10, 0, loop(1)}},
       "0:0-63 1:0-9 0:10 1:5-12"},
      {"a start further down, set in an earlier pattern",
       {0, 1},
       2,
       {{0, 40, 0, loop_start}, {1, 10, 0, loop(1)}},
       "0:0-63 1:0-9 0:10 1:40-63 0:0-63 1:0-12"},
      {"a finished loop's start moves to the row after its end",
       {0, 1},
       2,
       {{0, 1, 0, loop_start}, {0, 3, 0, loop(1)}, {1, 6, 0, loop(1)}},
       "0:0-2 255:3 0:1-63 1:0-5 0:6 1:4-8"},
      {"loops ending on one row on two channels: the later channel's goes back",
       {0, 1},
       2,
       {{0, 1, 0, loop_start}, {0, 4, 0, loop(1)}, {0, 2, 1, loop_start}, {0, 4, 1, loop(1)}},
       "0:0-3 255:4 0:2-6"},
      {"a break past the last row lands on row 63, where a loop with its start moved past it "
       "ends the pattern",
       {0, 1},
       2,
       {{0, 5, 1, Command('C', 0x70)}, {1, 63, 0, loop(1)}},
       "0:0-5 0:63 1:0-63 0:0-5 1:63 0:0-5 1:63"},
      {"a song of one order starts again without reading one less; a loop back does",
       {0},
       1,
       {{0, 63, 0, loop(1)}},
       "0:0-62 255:63 0:0-63 0:0-63 0:0-9"},
      {"loops on two channels",
       {0, 1},
       2,
       {{0, 0, 0, loop_start}, {0, 5, 0, loop(1)}, {0, 3, 1, loop(1)}},
       "0:0-2 255:3 0:0-4 255:5 0:0-7"},
  };
  for (const Case& c : cases) {
    s3m::Module module = EmptyModule(c.orders, c.patterns, /*speed=*/2);
    for (const auto& [pattern, row, channel, cell] : c.cells) {
      module.patterns[pattern].at(row, channel) = cell;
    }
    ASSERT_EQ(s3m::Validate(module), "") << c.what;
    const std::vector<uint8_t> bytes = s3m::Write(module);
    // libxmp walks the order list as SongPosition counts it: without skips, up to its end.
    s3m::Module counted = module;
    counted.orders.clear();
    for (const uint8_t order : module.orders) {
      if (order == s3m::kOrderEnd) break;
      if (order != s3m::kOrderSkip) counted.orders.push_back(order);
    }
    constexpr int kTicks = 500;  // 10 s on the silent driver, 9.92 s on the card
    const PositionList expected =
        ExpectedReadings(counted, PlayerWalk(s3m::Write(counted), kTicks));
    const PositionList spelled = ParseReadings(c.readings);
    ASSERT_GE(expected.size(), 400u) << c.what;
    EXPECT_EQ(Prefix(Collapsed(expected), spelled.size()), spelled) << c.what;

    for (const bool card : {false, true}) {
      Script script;
      if (card) script.card = kCard;
      script.module = bytes;
      script.listen_ns = TickNs(card, expected.size());
      const Outcome outcome = PlayMusic(script);
      const char* driver = card ? "card" : "silent";
      if (!card) {  // every interrupt is one tick
        ASSERT_GT(outcome.seen.size(), expected.size()) << c.what;
        for (size_t k = 0; k < expected.size(); ++k) {
          const std::pair<int, int> seen{outcome.seen[k + 1].order, outcome.seen[k + 1].row};
          if (seen == expected[k]) continue;
          ADD_FAILURE() << c.what << ": tick " << k << " reads " << seen.first << ":" << seen.second
                        << ", libxmp's walk gives " << expected[k].first << ":"
                        << expected[k].second;
          break;
        }
      }
      // Each refresh shows the reading of the last tick shown before it; refreshes within a card
      // frame of a tick's start are left out.
      size_t compared = 0;
      for (const Seen& refresh : outcome.refreshed) {
        if (refresh.time_ns < outcome.started_ns) continue;
        const uint64_t at = refresh.time_ns - outcome.started_ns;
        size_t shown = 0;
        while (shown < expected.size() && TickNs(card, shown) <= at) ++shown;
        if (shown == 0 || shown == expected.size()) continue;
        if (at - TickNs(card, shown - 1) < 20834 || TickNs(card, shown) - at < 20834) continue;
        ++compared;
        const std::pair<int, int> seen{refresh.order, refresh.row};
        if (seen == expected[shown - 1]) continue;
        ADD_FAILURE() << c.what << ", " << driver << ": the refresh at " << at << " ns reads "
                      << seen.first << ":" << seen.second << ", libxmp's walk gives "
                      << expected[shown - 1].first << ":" << expected[shown - 1].second << " (tick "
                      << shown - 1 << ")";
        break;
      }
      EXPECT_GE(compared, 600u) << c.what << ", " << driver;
    }
  }
}

}  // namespace
}  // namespace musictest
