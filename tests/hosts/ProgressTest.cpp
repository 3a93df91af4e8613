// The progress line: its text for the states a run goes through, how often it is written on a
// terminal and elsewhere, the speed measured over the last seconds, and the summary a terminal
// keeps.
#include <gtest/gtest.h>

#include "hosts/cli/Progress.h"

namespace {

using hosts::ProgressLine;
using hosts::ProgressState;
using std::chrono::milliseconds;

constexpr machine::TimeNs kSecond = 1'000'000'000ull;

TEST(Progress, TextForEachStateOfTheRun) {
  struct Case {
    ProgressState state;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, 1200 * kSecond, true, std::nullopt}, "starting, 0:00 of up to 20:00"},
      {{3, 62 * kSecond, 276 * kSecond, false, 12.3},
       "scene 3/9, 1:02 of 4:36 (22 %), 12.3x real time, 0:17 left"},
      // No key known yet: the time limit bounds the run and what is left.
      {{2, 30 * kSecond, 1200 * kSecond, true, 2.0},
       "scene 2/9, 0:30 of up to 20:00, 2.0x real time, up to 9:45 left"},
      // The closing text of a video lingers past the key's time.
      {{9, 280 * kSecond, 279 * kSecond, false, 1.5},
       "scene 9/9, 4:40 of 4:39 (100 %), 1.5x real time, 0:00 left"},
      {{1, 3725 * kSecond, 7200 * kSecond, false, 100.0},
       "scene 1/9, 1:02:05 of 2:00:00 (51 %), 100.0x real time, 0:35 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(hosts::ProgressText(c.state), c.text);
}

// The total: a key known to end the show wins; without one the show's mapped end, "up to" while
// a key at a song position or scene may come sooner; the time limit bounds all.
TEST(Progress, ExpectedTotalFromTheKeysTheShowsEndAndTheLimit) {
  struct Case {
    std::optional<machine::TimeNs> key_end;
    machine::TimeNs show_end_ns;
    machine::TimeNs limit_ns;
    bool position_keys;
    machine::TimeNs total_ns;
    bool is_limit;
  };
  const machine::TimeNs k = kSecond;
  const Case cases[] = {
      {std::nullopt, 0, 1200 * k, false, 1200 * k, true},        // nothing known: the limit
      {std::nullopt, 275 * k, 1200 * k, false, 275 * k, false},  // the show's mapped end
      {std::nullopt, 275 * k, 1200 * k, true, 275 * k, true},    // a scene key may come first
      {std::nullopt, 275 * k, 60 * k, false, 60 * k, true},      // the limit comes first
      {30 * k, 275 * k, 1200 * k, false, 30 * k, false},         // a key known wins
      {280 * k, 275 * k, 1200 * k, false, 280 * k, false},       // even past the mapped end
      {1300 * k, 275 * k, 1200 * k, false, 1200 * k, true},      // a key past the limit
  };
  for (const Case& c : cases) {
    ProgressState state;
    hosts::SetExpectedTotal(state, c.key_end, c.show_end_ns, c.limit_ns, c.position_keys);
    EXPECT_EQ(state.total_ns, c.total_ns) << c.total_ns / k;
    EXPECT_EQ(state.total_is_limit, c.is_limit) << c.total_ns / k;
  }
}

TEST(Progress, RedrawnInPlaceOnATerminalAndEveryFewSecondsElsewhere) {
  const ProgressLine::Clock::time_point start{};
  for (bool in_place : {true, false}) {
    std::string out;
    ProgressLine line(in_place, start);
    line.CaptureInto(&out);
    // Ten seconds of real time, a refresh every 10 ms, the show going 4x as fast.
    for (int ms = 0; ms <= 10'000; ms += 10) {
      ProgressState state;
      state.scene = 2;
      state.done_ns = static_cast<machine::TimeNs>(ms) * 4'000'000ull;
      state.total_ns = 80 * kSecond;
      line.Update(state, start + milliseconds(ms));
    }
    line.Finish(40 * kSecond, start + milliseconds(10'000));
    size_t lines = 0;
    for (size_t at = out.find("quorvint: scene"); at != std::string::npos;
         at = out.find("quorvint: scene", at + 1)) {
      ++lines;
    }
    if (in_place) {
      EXPECT_EQ(lines, 40u);  // 4 a second
      EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line, drawn over and over";
      EXPECT_NE(out.find("\rquorvint: scene 2/9, 0:40 of 1:20 (50 %), 4.0x real time, 0:10 left"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("quorvint: 0:40 of show done in 0:10 (4.0x real time)\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(lines, 2u);  // at 5 and 10 s
      EXPECT_EQ(out.find('\r'), std::string::npos);
      EXPECT_EQ(out.find("of show done"), std::string::npos) << "a log has had its lines";
      EXPECT_NE(out.find("quorvint: scene 2/9, 0:20 of 1:20 (25 %), 4.0x real time, 0:15 left\n"),
                std::string::npos)
          << out;
    }
  }
}

TEST(Progress, SpeedIsTheLastSecondsOnes) {
  const ProgressLine::Clock::time_point start{};
  std::string out;
  ProgressLine line(false, start);
  line.CaptureInto(&out);
  // Fast (10x) for the first minute, then slow (1x): after 20 s of the slow part the line
  // reads the slow speed, not the average.
  machine::TimeNs done = 0;
  for (int ms = 0; ms <= 80'000; ms += 100) {
    ProgressState state;
    state.done_ns = done;
    state.total_ns = 3600 * kSecond;
    line.Update(state, start + milliseconds(ms));
    done += (ms < 60'000 ? 10 : 1) * 100'000'000ull;
  }
  const std::string last = out.substr(out.rfind("quorvint:"));
  EXPECT_NE(last.find(", 1.0x real time"), std::string::npos) << last;
}

}  // namespace
