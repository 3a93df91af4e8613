// The two drivers on the stand-in PC: how fast they tick, what they leave of the timer and the
// interrupt handlers, where the choice of driver comes from, and the card's sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/MusicTestRun.h"

namespace musictest {
namespace {

constexpr uint64_t kSilentDivisor = 23863;
constexpr uint64_t kTimerHz = 1193182;

// The card's frames from the start to the end of `steps` timer steps of 320 us.
uint64_t FramesInSteps(uint64_t steps) { return steps * 320 * machine::kAudioRate / 1'000'000; }

// The card may start a block up to one frame after the moment it is due.
constexpr int64_t kOneFrameNs = 1'000'000'000 / machine::kAudioRate + 1;

TEST(SilentDriver, TicksAt50HzWhateverTheTempo) {
  for (const uint8_t tempo : {32, 125, 150, 255}) {
    Script script;
    script.module = s3m::Write(EmptyModule({0}, 1, /*speed=*/1, tempo));
    script.listen_ns = 2 * kNsPerSecond;
    const Outcome outcome = PlayMusic(script);
    EXPECT_EQ(outcome.divisor_playing, kSilentDivisor);
    ASSERT_GE(outcome.seen.size(), 64u);
    // Tick k (from 1) plays row k - 1, at floor(k * 23863 / 1193182 s) after the start.
    for (uint64_t k = 1; k <= 63; ++k) {
      const Seen& s = outcome.seen[k];
      EXPECT_EQ(s.time_ns - outcome.started_ns, k * kSilentDivisor * kNsPerSecond / kTimerHz)
          << "tempo " << int{tempo} << ", tick " << k;
      EXPECT_EQ(s.row, k - 1) << "tempo " << int{tempo};
    }
  }
}

TEST(SilentDriver, ProgramsTheTimerAsDosProgramsDo) {
  Script script;
  script.module = s3m::Write(EmptyModule({0}, 1));
  script.listen_ns = kNsPerSecond / 10;
  const Outcome outcome = PlayMusic(script);
  const std::vector<std::string> divisor_23863 = {"out 43 36", "out 40 37", "out 40 5D"};
  const auto at = std::search(outcome.calls.begin(), outcome.calls.end(), divisor_23863.begin(),
                              divisor_23863.end());
  EXPECT_NE(at, outcome.calls.end());
}

TEST(SilentDriver, KeepsTheBiosTimeOfDayRunning) {
  Script script;
  script.module = s3m::Write(EmptyModule({0}, 1));
  script.listen_ns = 10 * kNsPerSecond;
  const Outcome outcome = PlayMusic(script);
  // 18.2065 BIOS ticks per second.
  const uint32_t ticks = outcome.bios_ticks_end - outcome.bios_ticks_start;
  EXPECT_GE(ticks, 181u);
  EXPECT_LE(ticks, 183u);
}

// Start and stop leave the timer and the handlers as they found them; a StopPlayback with no
// StartPlayback before it (a key during the intro) touches nothing at all.
TEST(MusicDrivers, LeaveTheTimerAndHandlersAsTheyWere) {
  struct Case {
    const char* what;
    bool card;
    bool start;
  };
  const Case cases[] = {
      {"silent, never started", false, false},
      {"silent, played", false, true},
      {"card, never started", true, false},
      {"card, played", true, true},
  };
  for (const Case& c : cases) {
    Script script;
    if (c.card) script.card = kCard;
    script.module = s3m::Write(EmptyModule({0}, 1));
    script.listen_ns = kNsPerSecond / 2;
    script.start = c.start;
    const Outcome outcome = PlayMusic(script);
    EXPECT_EQ(outcome.exit_code, 0) << c.what;
    EXPECT_EQ(outcome.divisor_after, outcome.divisor_before) << c.what;
    EXPECT_EQ(outcome.divisor_before, 0) << c.what;
    EXPECT_EQ(outcome.timer_after, outcome.timer_before) << c.what;
    EXPECT_EQ(outcome.card_after, outcome.card_before) << c.what;
    EXPECT_EQ(outcome.masks_after, outcome.masks_before) << c.what;
    if (c.start) {
      // The card's line 11 (slave bit 3) and the cascade (master bit 2) open while it plays.
      EXPECT_EQ((outcome.masks_playing & 0x0804) == 0, c.card) << c.what;
      EXPECT_EQ(outcome.divisor_playing, c.card ? 0 : kSilentDivisor) << c.what;
      EXPECT_EQ(outcome.timer_playing != outcome.timer_before, !c.card) << c.what;
      EXPECT_EQ(outcome.card_playing != outcome.card_before, c.card) << c.what;
    } else {
      const bool touched_timer =
          std::any_of(outcome.calls.begin(), outcome.calls.end(), [](const std::string& line) {
            return line.rfind("out 43", 0) == 0 || line.rfind("out 40", 0) == 0;
          });
      EXPECT_FALSE(touched_timer) << c.what;
    }
  }
}

// The choice comes from the program's DOS environment, not the host's, and a card that cannot be
// prepared leaves the silent driver in charge, so the song still moves.
TEST(MusicDrivers, CardOnlyWhenTheDosEnvironmentNamesOneThatAnswers) {
  struct Case {
    const char* what;
    bool fitted;  // the machine has the card (and DOS's set-up names it)
    std::vector<std::string> environment;
    bool card;
  };
  const Case cases[] = {
      {"nothing named", false, {}, false},
      {"card named", true, {}, true},
      {"card named after other variables", true, {"PATH=C:\\", "BLASTER=A220"}, true},
      {"name without a usable place", false, {"ULTRASND=nonsense"}, false},
      {"a port where no card answers", false, {"ULTRASND=400,1,1,7,7"}, false},
  };
  setenv("ULTRASND", "240,5,5,11,11", 1);  // the host's own environment must not count
  for (const Case& c : cases) {
    Script script;
    if (c.fitted) script.card = kCard;
    script.environment = c.environment;
    script.module = s3m::Write(EmptyModule({0}, 1));
    script.listen_ns = kNsPerSecond / 2;
    const Outcome outcome = PlayMusic(script);
    EXPECT_EQ(outcome.divisor_playing, c.card ? 0 : kSilentDivisor) << c.what;
    EXPECT_EQ(outcome.card_playing != outcome.card_before, c.card) << c.what;
    EXPECT_GE(outcome.seen.back().row, 20) << c.what;
  }
  unsetenv("ULTRASND");
}

TEST(CardDriver, TicksAtTheTempoInWhole320usSteps) {
  struct Case {
    uint8_t tempo;
    uint64_t steps;  // floor(2500000 / tempo / 320)
  };
  // Tempo 20 (a header tempo of 0) needs more steps than timer 2 counts: it runs at 256.
  for (const Case& c : {Case{125, 62}, Case{150, 52}, Case{255, 30}, Case{32, 244}, Case{0, 390}}) {
    Script script;
    script.card = kCard;
    script.module = s3m::Write(EmptyModule({0}, 1, /*speed=*/1, c.tempo));
    script.listen_ns = 41 * c.steps * 320'000 + kNsPerSecond / 10;
    const Outcome outcome = PlayMusic(script);
    const int64_t start = FirstSeenNs(outcome.seen, 0, 0);
    ASSERT_GE(start, 0);
    EXPECT_EQ(start, static_cast<int64_t>(outcome.started_ns));
    for (const uint64_t row : {1, 10, 40}) {
      const int64_t at = FirstSeenNs(outcome.seen, 0, static_cast<int>(row));
      ASSERT_GE(at, 0) << "tempo " << int{c.tempo} << ", row " << row;
      EXPECT_NEAR(at - start, static_cast<int64_t>(FrameNs(FramesInSteps(row * c.steps))),
                  kOneFrameNs)
          << "tempo " << int{c.tempo} << ", row " << row;
    }
  }
}

TEST(CardDriver, FollowsATempoChangeFromTheNextTick) {
  s3m::Module module = EmptyModule({0}, 1, /*speed=*/1, /*tempo=*/125);
  module.patterns[0].at(16, 0) = Command('T', 150);
  Script script;
  script.card = kCard;
  script.module = s3m::Write(module);
  script.listen_ns = kNsPerSecond;
  const Outcome outcome = PlayMusic(script);
  const int64_t start = FirstSeenNs(outcome.seen, 0, 0);
  // Rows 0 to 15 at 62 steps a tick, rows 16 on at 52; the tick that changes the tempo may be a
  // few frames off, the one after it is on time again.
  EXPECT_NEAR(FirstSeenNs(outcome.seen, 0, 16) - start,
              static_cast<int64_t>(FrameNs(FramesInSteps(16 * 62))), kOneFrameNs);
  for (const uint64_t row : {18, 32, 48}) {
    EXPECT_NEAR(FirstSeenNs(outcome.seen, 0, static_cast<int>(row)) - start,
                static_cast<int64_t>(FrameNs(FramesInSteps(16 * 62 + (row - 16) * 52))),
                kOneFrameNs)
        << "row " << row;
  }
  // The card's timer 2 follows: period 62 steps (count 256 - 62) at the start, 52 after the change.
  const std::vector<std::string> tempo_62 = {"out 343 47", "out 345 C2"};
  const std::vector<std::string> tempo_52 = {"out 343 47", "out 345 CC"};
  const auto first =
      std::search(outcome.calls.begin(), outcome.calls.end(), tempo_62.begin(), tempo_62.end());
  ASSERT_NE(first, outcome.calls.end());
  EXPECT_NE(std::search(first, outcome.calls.end(), tempo_52.begin(), tempo_52.end()),
            outcome.calls.end());
}

}  // namespace
}  // namespace musictest
