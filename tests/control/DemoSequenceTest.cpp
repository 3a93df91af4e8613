// The demo sequence on the virtual clock with small data made in code: the order of the services,
// the display at the hand-overs, the closing text and the exit code, where keys end the show, and
// the early endings when memory or a module is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "assets/WorkBuffers.h"
#include "control/DemoSequence.h"
#include "tests/control/DemoFixture.h"

namespace {

using demotest::kSecond;
using demotest::Milestones;
using testsupport::ClosingText;
using testsupport::MachineRun;
using Strings = std::vector<std::string>;

constexpr machine::TimeNs kMs = 1'000'000;

// The calls of a show that a key ends before the finale: only the first module is opened, and the
// last close comes after the print. The 1354 is the closing text's 1355 bytes less the "$" that
// ends it. The test without a resource file expects this same list, so an entry tells that a call
// was made, not that it succeeded.
const Strings kNoFinale = {"open quorvint.s3m",
                           "close",
                           "open quorvint.dat",
                           "mode 13",
                           "mode 03",
                           "print 1354",
                           "close",
                           "exit 0"};

// Index 1 is KeyHit only because Prepare watches SongPosition first and KeyHit second, so the two
// indices must change together with that order.
int KeyHitOf(const MachineRun::Frame& frame) { return frame.watched[1][0]; }

// The last refresh the run showed: shutdown takes no time on the virtual clock, so the run ended
// before the refresh after it.
machine::TimeNs LastRefreshAt(const MachineRun& run) {
  // back() needs an element, so a run without refreshes gives 0. The lower bounds tested below
  // then fail, as 0 plus one refresh lies well before the key.
  return run.refreshes.empty() ? 0 : run.refreshes.back().time_ns;
}

// The reference times come from another run, but they hold here: both use the virtual clock and
// the same files, and the keys typed before the finale must not change the show's course.
TEST(DemoSequence, RunsEveryScenePutsTheMachineBackAndPrintsTheClosingText) {
  const demotest::Timeline& timeline = demotest::ReferenceTimeline();
  MachineRun run;
  demotest::Prepare(run);
  // Keys that yield no code end nothing, in Scene 1, Scene 2 and Scene 5.
  for (machine::TimeNs at :
       {1 * kSecond, timeline.playback_ns + 100 * kMs, timeline.order_begins.at(18) + 100 * kMs}) {
    // The time is the loop's own copy, so each burst starts from its listed time and the seventh
    // key comes 6 * 30 = 180 ms after the first.
    for (uint8_t key : {0x2A, 0x36, 0x1D, 0x38, 0x3A, 0x45, 0x46}) {
      run.TypeKey(at, key, false, 20 * kMs);
      at += 30 * kMs;
    }
  }
  // The finale is timed from the first refresh after the second module was opened, so one second
  // later the key falls inside it.
  const machine::TimeNs key_ns = timeline.finale_ns + kSecond;
  run.TypeKey(key_ns, 0x1E);
  ASSERT_EQ(run.Run(demotest::LoadDemo, DemoMain), 0);

  // The resource file is opened twice: it is closed before the second module is opened, then
  // opened again for the finale. Text mode has to come before the print, because setting the mode
  // clears the screen.
  EXPECT_EQ(Milestones(run), (Strings{"open quorvint.s3m", "close", "open quorvint.dat", "mode 13",
                                      "close", "open dravok.s3m", "close", "open quorvint.dat",
                                      "mode 03", "print 1354", "close", "exit 0"}));
  EXPECT_EQ(run.console, ClosingText());
  EXPECT_EQ(run.errors, "");

  // The border each scene shows, sampled in the middle of an order it plays.
  struct HandOver {
    const char* scene;
    int order;
    uint8_t border;
  };
  for (const HandOver& h : std::vector<HandOver>{{"2", 2, 0},
                                                 {"3", 6, 255},
                                                 {"4", 10, 255},
                                                 {"4", 14, 255},
                                                 {"5", 18, 0},
                                                 {"6", 23, 0},
                                                 {"7", 25, 0},
                                                 {"8", 28, 0}}) {
    // 300 ms into the order the hand-over is past, so the border is the running scene's own and
    // not one left by the scene before it.
    const machine::TimeNs at = timeline.order_begins.at(h.order) + 300 * kMs;
    const auto frame = std::find_if(run.refreshes.begin(), run.refreshes.end(),
                                    [&](const auto& f) { return f.time_ns >= at; });
    ASSERT_NE(frame, run.refreshes.end());
    EXPECT_EQ(frame->mode, 0x13) << "Scene " << h.scene;
    EXPECT_EQ(frame->border, h.border) << "Scene " << h.scene;
  }
  // The table starts at Scene 2, so the first picture in graphics mode is checked apart from it.
  const auto first_graphics = std::find_if(run.refreshes.begin(), run.refreshes.end(),
                                           [](const auto& f) { return f.mode == 0x13; });
  ASSERT_NE(first_graphics, run.refreshes.end());
  EXPECT_EQ(first_graphics->border, 0);
  ASSERT_NE(demotest::LastGraphics(run), nullptr);
  EXPECT_EQ(demotest::LastGraphics(run)->border, 0) << "the finale";

  // Up to the real key KeyHit must stay 0, which shows that none of the earlier keys counted. The
  // assertion stops at the first refresh that differs instead of reporting every later one too.
  for (const auto& frame : run.refreshes) {
    if (frame.time_ns < key_ns) {
      ASSERT_EQ(KeyHitOf(frame), 0) << "at " << frame.time_ns;
    }
  }

  // The closing text fills the top twenty rows; the cursor stands at the start of row 21.
  const volatile uint8_t* cursor = run.machine().Symbol("BiosCursor");
  // A cell is two bytes, the character and then its attribute, which makes 80 * 25 * 2 = 4000
  // bytes. The character in row 1, column 3 is at (80 + 3) * 2 = 166.
  const volatile uint8_t* text = run.machine().Symbol("TextScreen");
  ASSERT_TRUE(cursor && text);
  EXPECT_EQ(cursor[0], 0) << "column";
  EXPECT_EQ(cursor[1], 20) << "row";
  const std::string closing = ClosingText();
  size_t at = 0;
  for (int row = 0; row < 25; ++row) {
    std::string expected;
    if (row < 20) {
      const size_t end = closing.find("\r\n", at);
      expected = closing.substr(at, end - at);
      at = end + 2;
    }
    // Padding to 80 makes a 73-character line end in 7 more spaces. It also turns the empty lines
    // and the rows from 20 on, which have no text, into 80 spaces.
    expected.resize(80, ' ');
    std::string shown;
    for (int column = 0; column < 80; ++column) shown.push_back(text[(row * 80 + column) * 2]);
    EXPECT_EQ(shown, expected) << "row " << row;
  }

  // The handlers and the divisor are compared with those of a machine that has not run, so the
  // test needs no fixed values for them.
  const demotest::PowerOn power_on = demotest::PowerOnState();
  EXPECT_EQ(run.machine().CurrentHandler(1), power_on.keyboard);
  EXPECT_EQ(run.machine().CurrentHandler(0), power_on.timer);
  EXPECT_EQ(run.machine().TimerDivisor(), power_on.divisor);
}

// Nothing in the finale ends it without a key, so the time limit has to stop the run. The last
// milestone is then the finale's opening of the resource file, with no switch to text mode after
// it.
TEST(DemoSequence, WithoutAKeyTheFinaleHoldsItsPicture) {
  const demotest::Timeline& timeline = demotest::ReferenceTimeline();
  MachineRun run;
  demotest::Prepare(run);
  run.time_limit_ns = timeline.finale_ns + 5 * kSecond;
  EXPECT_EQ(run.Run(demotest::LoadDemo, DemoMain), MachineRun::kTimeLimitExit);
  const Strings milestones = Milestones(run);
  ASSERT_FALSE(milestones.empty());
  EXPECT_EQ(milestones.back(), "open quorvint.dat");
  // The hash compared below lies 70 entries from the end, so there must be that many refreshes. It
  // is 69 refreshes before the last, about one second at 70 Hz.
  ASSERT_GT(run.refreshes.size(), 70u);
  const auto& last = run.refreshes.back();
  EXPECT_EQ(last.mode, 0x13);
  EXPECT_EQ(run.refreshes[run.refreshes.size() - 70].hash, last.hash);
}

TEST(DemoSequence, KeyDuringTheWalkEndsBeforeTheMusicStartsAndLeavesTheTimerAlone) {
  MachineRun run;
  demotest::Prepare(run);
  run.TypeKey(1 * kSecond, 0x1E);
  ASSERT_EQ(run.Run(demotest::LoadDemo, DemoMain), 0);
  EXPECT_EQ(Milestones(run), kNoFinale);
  EXPECT_EQ(run.console, ClosingText());
  for (const auto& frame : run.refreshes) {
    ASSERT_EQ(frame.watched[0], (std::vector<uint8_t>{0, 0})) << "the song never moved";
  }
  // rfind with position 0 can match only at the start of the line. The prefix covers the timer's
  // ports 40h to 43h, so programming it even with its old divisor would fail here, which the
  // comparison of divisors below could not show.
  for (const std::string& line : run.machine().CallLog()) {
    EXPECT_TRUE(line.rfind("out 4", 0) != 0) << "the timer was programmed: " << line;
  }
  const demotest::PowerOn power_on = demotest::PowerOnState();
  EXPECT_EQ(run.machine().TimerDivisor(), power_on.divisor);
  EXPECT_EQ(run.machine().CurrentHandler(0), power_on.timer);
  EXPECT_EQ(run.machine().CurrentHandler(1), power_on.keyboard);
  // The run ended before the refresh after the last one, so the last refresh may lie up to one
  // refresh before the key. Anything earlier means that the show ended without waiting for the
  // key.
  EXPECT_GE(LastRefreshAt(run) + machine::RefreshTime(1), 1 * kSecond);
  EXPECT_LT(LastRefreshAt(run), 1 * kSecond + 50 * kMs) << "the walk ends at its next step";
}

struct KeyCase {
  const char* name;
  int order;  // the key comes this far into the order
  machine::TimeNs into_order;
  uint8_t last_border;  // of the last picture before text mode
};

// googletest finds this by the argument's type and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyDuringAScene : public testing::TestWithParam<KeyCase> {};

// A key ends the running scene at its next test and the sequence at its next one; after Scene 2
// Scene 3 still draws one frame (it sets the border to 255); no scene after the key's runs long.
TEST_P(KeyDuringAScene, EndsTheShowAtTheNextTest) {
  const KeyCase& c = GetParam();
  const demotest::Timeline& timeline = demotest::ReferenceTimeline();
  MachineRun run;
  demotest::Prepare(run);
  // The offset is counted from the order's start in the reference run, so a case keeps its place
  // in the scene when the module's timing changes.
  const machine::TimeNs key_ns = timeline.order_begins.at(c.order) + c.into_order;
  run.TypeKey(key_ns, 0x39);
  ASSERT_EQ(run.Run(demotest::LoadDemo, DemoMain), 0);
  EXPECT_EQ(Milestones(run), kNoFinale);
  EXPECT_EQ(run.console, ClosingText());
  ASSERT_NE(demotest::LastGraphics(run), nullptr);
  EXPECT_EQ(demotest::LastGraphics(run)->border, c.last_border);
  EXPECT_GE(LastRefreshAt(run) + machine::RefreshTime(1), key_ns);
  EXPECT_LT(LastRefreshAt(run), key_ns + 100 * kMs);
}

// From order 2 on, the cases use the orders of the border table in the first test, so the key
// falls in the middle of the same scenes. The names become part of the test names, so they must be
// unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    DemoSequence, KeyDuringAScene,
    testing::Values(KeyCase{"Scene2StillPicture", 0, 100 * kMs, 255},
                    KeyCase{"Scene2WarpBand", 2, 300 * kMs, 255},
                    KeyCase{"Scene3", 6, 300 * kMs, 255},
                    KeyCase{"Scene4FirstTexture", 10, 300 * kMs, 255},
                    KeyCase{"Scene4SecondTexture", 14, 300 * kMs, 255},
                    KeyCase{"Scene5", 18, 300 * kMs, 0}, KeyCase{"Scene6", 23, 300 * kMs, 0},
                    KeyCase{"Scene7", 25, 300 * kMs, 0}, KeyCase{"Scene8", 28, 300 * kMs, 0}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(DemoSequence, MissingResourceFileLeavesTheWorkBuffersZero) {
  const demotest::Timeline& timeline = demotest::ReferenceTimeline();
  MachineRun run;
  demotest::Prepare(run, {.resource = false});
  run.TypeKey(timeline.playback_ns + 100 * kMs, 0x1C);
  ASSERT_EQ(run.Run(demotest::LoadDemo, DemoMain), 0);
  EXPECT_EQ(Milestones(run), kNoFinale);
  struct Buffer {
    const char* name;
    const uint8_t* bytes;
    uint32_t size;
  };
  // The list copies the buffer pointers, so it is built after the run that sets them. They must
  // still be valid once DemoMain has returned.
  for (const Buffer& b : {Buffer{"ImageBuffer", ImageBuffer, kImageBufferBytes},
                          Buffer{"TableBuffer", TableBuffer, kTableBufferBytes},
                          Buffer{"TextureBuffer", TextureBuffer, kTextureBufferBytes},
                          Buffer{"AuxBuffer", AuxBuffer, kAuxBufferBytes},
                          Buffer{"PaletteBuffer", PaletteBuffer, kPaletteBufferBytes}}) {
    ASSERT_NE(b.bytes, nullptr) << b.name;
    EXPECT_TRUE(std::all_of(b.bytes, b.bytes + b.size, [](uint8_t v) { return v == 0; })) << b.name;
  }
}

struct MemoryCase {
  uint32_t low_pool_bytes, high_pool_bytes;
  const char* message;
};

// In the first case neither pool's 32768 bytes hold 64000. In the second, ImageBuffer taken from
// the low pool leaves 131072 - 64000 = 67072, and neither that nor the high pool's 100000 holds
// 128000. In the third, the first three blocks leave 100 bytes of the high pool, and the low pool
// is too small for 65536.
TEST(DemoSequence, AWorkBufferThatCannotBeHadEndsTheRunBeforeTheDisplayIsSwitched) {
  const std::vector<MemoryCase> cases = {
      {0x8000, 0x8000, "quorvint: not enough memory for ImageBuffer (64000 bytes)\n"},
      {0x20000, 100000, "quorvint: not enough memory for TableBuffer (128000 bytes)\n"},
      {0x8000, 64000 + 128000 + 65536 + 100,
       "quorvint: not enough memory for AuxBuffer (65536 bytes)\n"},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.message);
    MachineRun run;
    demotest::Prepare(run);
    run.config.low_pool_bytes = c.low_pool_bytes;
    run.config.high_pool_bytes = c.high_pool_bytes;
    EXPECT_EQ(run.Run(demotest::LoadDemo, DemoMain), 2);
    EXPECT_EQ(run.errors, c.message);
    // The module is loaded before the buffers are taken, so its open and close come first. With no
    // mode entry in the list, the message appears on a display that was never switched.
    EXPECT_EQ(Milestones(run), (Strings{"open quorvint.s3m", "close", "error", "exit 2"}));
    EXPECT_EQ(run.console, "");
  }
}

// No key is typed: the show plays through to the finale and ends there by itself. Text mode must
// be back before the error is printed, and the closing text is left out.
TEST(DemoSequence, AFinaleModuleThatCannotBeLoadedRestoresTextModeAndKeyboard) {
  MachineRun run;
  demotest::Prepare(run, {.second_module = false});
  EXPECT_EQ(run.Run(demotest::LoadDemo, DemoMain), 3);
  EXPECT_EQ(Milestones(run),
            (Strings{"open quorvint.s3m", "close", "open quorvint.dat", "mode 13", "close",
                     "open dravok.s3m", "mode 03", "error", "close", "exit 3"}));
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
  EXPECT_NE(run.errors.find("dravok.s3m"), std::string::npos) << run.errors;
  EXPECT_EQ(run.console, "");
  const demotest::PowerOn power_on = demotest::PowerOnState();
  EXPECT_EQ(run.machine().CurrentHandler(1), power_on.keyboard);
  EXPECT_EQ(run.machine().CurrentHandler(0), power_on.timer);
}

// The module comes first, so its failure leaves no mode switch and no opening of the resource file
// in the list.
TEST(DemoSequence, AFirstModuleThatCannotBeLoadedEndsBeforeAnythingIsTouched) {
  MachineRun run;
  demotest::Prepare(run, {.first_module = false});
  EXPECT_EQ(run.Run(demotest::LoadDemo, DemoMain), 3);
  EXPECT_EQ(Milestones(run), (Strings{"open quorvint.s3m", "error", "exit 3"}));
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
  EXPECT_NE(run.errors.find("quorvint.s3m"), std::string::npos) << run.errors;
  for (const auto& frame : run.refreshes) EXPECT_NE(frame.mode, 0x13);
}

}  // namespace
