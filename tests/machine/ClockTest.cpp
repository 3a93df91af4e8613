// The machine's clocks and what follows them: the retrace bit and the polling wait, the display
// refreshes, the timer's rate, Halt, frame pacing, determinism, and the real clock's host events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "machine/Api.h"
#include "tests/support/MachineRun.h"

namespace {

using machine::RefreshTime;
using machine::TimeNs;
using testsupport::MachineRun;

void NoLoad() {}
TimeNs Now() { return MachineRun::Current()->machine().Now(); }

std::vector<TimeNs> g_times;
std::vector<uint8_t> g_values;
int g_count = 0;

void WaitRetrace() {
  while (In8(0x3DA) & 0x08) {
  }
  while (!(In8(0x3DA) & 0x08)) {
  }
}

TEST(Clock, PollingTheStatusRegisterLandsOnEachRetraceStart) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_times.clear();
    g_values.clear();
    g_values.push_back(In8(0x3DA));  // time 0: refresh 0 is in its retrace
    for (int i = 0; i < 3; ++i) {
      WaitRetrace();  // called during a retrace: returns at the start of the next one
      g_times.push_back(Now());
    }
    Out8(0x80, 0);
    g_values.push_back(In8(0x3DA));  // after another access: no wait
    g_values.push_back(In8(0x3DA));  // the second read in a row waits for the end of the retrace
    g_times.push_back(Now());
    g_values.push_back(In8(0x3DA));  // and the third for the next retrace
    g_times.push_back(Now());
  }));
  const TimeNs retrace_ns = 63555;
  EXPECT_EQ(g_times, (std::vector<TimeNs>{RefreshTime(1), RefreshTime(2), RefreshTime(3),
                                          RefreshTime(3) + retrace_ns, RefreshTime(4)}));
  EXPECT_EQ(g_values, (std::vector<uint8_t>{0x09, 0x09, 0x00, 0x09}));
}

TEST(Clock, EveryRefreshIsShownWhetherOrNotTheProgramWaitsForIt) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    uint8_t* screen = LinearPointer(kScreenAddress);
    while (Now() < 1'000'000'000) {
      screen[0] = static_cast<uint8_t>(Now() / 100'000'000);  // changes every 100 ms
      In8(0x3DA), In8(0x3DA);
    }
  }));
  // The last poll, at 998.8 ms (just after refresh 70 began), waits for refresh 71.
  ASSERT_EQ(run.refreshes.size(), 72u);
  for (size_t k = 0; k < run.refreshes.size(); ++k) {
    const MachineRun::Frame& frame = run.refreshes[k];
    ASSERT_EQ(frame.index, k);
    ASSERT_EQ(frame.time_ns, RefreshTime(k));
    EXPECT_EQ(frame.mode, 0x03);
  }
  EXPECT_EQ(run.refreshes[71].screen[0], 9);
}

void CountTick() {
  g_times.push_back(Now());
  Out8(0x20, 0x20);
}

TEST(Clock, TimerDivisor23863TicksAt50Point001HzOfVirtualTime) {
  MachineRun run;
  run.keep_frames = false;
  run.time_limit_ns = 2'000'000'000'000;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_times.clear();
    SetInterruptHandler(0, &CountTick);
    Out8(0x43, 0x36);
    Out8(0x40, 23863 & 0xFF);
    Out8(0x40, 23863 >> 8);
    while (Now() <= 1'000'000'000'000) Halt();
  }));
  EXPECT_EQ(run.machine().TimerDivisor(), 23863);
  size_t within = 0;
  for (TimeNs t : g_times) within += t <= 1'000'000'000'000;
  EXPECT_EQ(within, 50001u);  // 1000 s * 1193182 / 23863 = 50001.3
  EXPECT_EQ(g_times[0], 23863ull * 1'000'000'000 / 1193182);
  EXPECT_EQ(g_times[49999], 50000ull * 23863 * 1'000'000'000 / 1193182);
}

TEST(Clock, HaltMovesTheVirtualClockToEachBiosTick) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_times.clear();
    for (int i = 0; i < 100; ++i) {
      Halt();
      g_times.push_back(Now());
    }
    g_count = LinearPointer(0x46C)[0];
  }));
  EXPECT_EQ(run.machine().TimerDivisor(), 0);
  EXPECT_EQ(g_count, 100);  // the BIOS's own handler counted them
  // Refreshes come between the ticks, but Halt returns only for an interrupt.
  for (uint64_t n = 1; n <= 100; ++n) {
    ASSERT_EQ(g_times[n - 1], n * 65536 * 1'000'000'000 / 1193182) << n;
  }
}

TEST(Clock, PaceFrameWaitsForTheNextRefreshOrAFixedFrameTime) {
  {
    MachineRun run;
    ASSERT_EQ(0, run.Run(&NoLoad, [] {
      g_times.clear();
      PaceFrame();  // at 0 (a refresh start): the next one strictly after
      g_times.push_back(Now());
      In8(0x3DA), In8(0x3DA);  // into the middle of refresh 1
      PaceFrame();
      g_times.push_back(Now());
    }));
    EXPECT_EQ(g_times, (std::vector<TimeNs>{RefreshTime(1), RefreshTime(2)}));
  }
  {
    MachineRun run;
    run.config.pacing = {machine::PaceMode::kFixed, 50};
    ASSERT_EQ(0, run.Run(&NoLoad, [] {
      g_times.clear();
      PaceFrame();
      g_times.push_back(Now());
      PaceFrame();
      g_times.push_back(Now());
      while (Now() < 70'000'000) In8(0x3DA), In8(0x3DA);  // a slow frame: 30 ms late
      const TimeNs late = Now();
      PaceFrame();  // no wait; the next frame is timed from here
      g_times.push_back(Now() - late);
      PaceFrame();
      g_times.push_back(Now() - late);
    }));
    EXPECT_EQ(g_times, (std::vector<TimeNs>{20'000'000, 40'000'000, 0, 20'000'000}));
  }
}

// Host pacing ends each frame when the host says (a time already past does not wait), and the
// frame sink sees every frame drawn, numbered, with the screen as the frame left it.
TEST(Clock, HostPacingEndsFramesWhenTheHostSaysAndTheSinkSeesEachFrame) {
  struct Frames : machine::DisplaySink {
    std::vector<std::pair<uint64_t, uint8_t>> seen;  // index, first pixel
    void OnRefresh(const machine::Refresh& r) override { seen.push_back({r.index, r.screen[0]}); }
  };
  static Frames frames;
  frames.seen.clear();
  MachineRun run;
  run.config.pacing.mode = machine::PaceMode::kHost;
  run.config.frame_end = [](uint64_t frame, TimeNs) -> TimeNs {
    return frame == 1 ? 5'000'000 : 30'000'000 * (frame + 1);
  };
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_times.clear();
    MachineRun::Current()->machine().SetFrameSink(&frames);
    uint8_t* screen = LinearPointer(kScreenAddress);
    for (uint8_t k = 0; k < 3; ++k) {
      screen[0] = static_cast<uint8_t>(10 + k);
      PaceFrame();
      g_times.push_back(Now());
    }
  }));
  EXPECT_EQ(g_times, (std::vector<TimeNs>{30'000'000, 30'000'000, 90'000'000}));
  EXPECT_EQ(frames.seen, (std::vector<std::pair<uint64_t, uint8_t>>{{0, 10}, {1, 11}, {2, 12}}));
}

TEST(Clock, VirtualClockRefusesPacingThatNeverWaits) {
  machine::MachineConfig config;
  config.pacing.mode = machine::PaceMode::kNone;
  EXPECT_THROW(machine::Machine{config}, std::invalid_argument);
  config.clock = machine::ClockKind::kReal;
  EXPECT_NO_THROW(machine::Machine{config});
}

// Draws from what the timer and the keyboard did; the same inputs must give the same frames.
void DeterministicProgram() {
  RealModeRegisters r;
  r.ax = 0x0013;
  RealModeInterrupt(0x10, r);
  SetInterruptHandler(0, [] {
    uint8_t* screen = LinearPointer(kScreenAddress);
    screen[g_count % 64000] = static_cast<uint8_t>(g_count);
    ++g_count;
    Out8(0x20, 0x20);
  });
  SetInterruptHandler(1, [] {
    Out8(0x3C8, 0);
    Out8(0x3C9, In8(0x60) & 0x3F);
    Out8(0x20, 0x20);
  });
  Out8(0x43, 0x36);
  Out8(0x40, 0x00);
  Out8(0x40, 0x10);  // 291 Hz
  for (int frame = 0; frame < 200; ++frame) {
    uint8_t* screen = LinearPointer(kScreenAddress);
    for (int i = 0; i < 320; ++i) screen[frame * 320 + i] = static_cast<uint8_t>(frame + g_count);
    PaceFrame();
  }
}

TEST(Clock, IdenticalRunsGiveIdenticalRefreshes) {
  std::vector<uint64_t> hashes[2];
  for (auto& out : hashes) {
    MachineRun run;
    run.keep_frames = false;
    run.TypeKey(500'000'000, 0x1E);
    run.TypeKey(1'250'000'000, 0x30);
    g_count = 0;
    ASSERT_EQ(0, run.Run(&NoLoad, &DeterministicProgram));
    for (const auto& frame : run.refreshes) out.push_back(frame.hash);
  }
  ASSERT_EQ(hashes[0].size(), 201u);
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_NE(hashes[0][100], hashes[0][101]);
}

TEST(Clock, RealClockTakesPostedKeysAndAbortFromOtherThreads) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs a second host thread, which the WebAssembly build has not";
#endif
  machine::MachineConfig config;
  config.clock = machine::ClockKind::kReal;
  config.pacing.mode = machine::PaceMode::kNone;
  machine::Machine m(config);
  static std::atomic<int> keys{0};
  static std::atomic<bool> installed{false};
  keys = 0;
  installed = false;
  std::thread host([&m] {
    while (!installed) std::this_thread::yield();
    m.PostKey(0x1E);
    while (keys == 0) std::this_thread::yield();
    m.Abort(3);
  });
  const int code = m.Run(&NoLoad, [] {
    SetInterruptHandler(1, [] {
      if (In8(0x60) == 0x1E) ++keys;
      Out8(0x20, 0x20);
    });
    installed = true;
    for (;;) Halt();  // ends only by the abort
  });
  host.join();
  EXPECT_EQ(code, 3);
  EXPECT_EQ(keys, 1);
}

}  // namespace

namespace {

// Keeps each refresh's index and machine time, with the host's time at the hand-over.
class RefreshLog final : public machine::DisplaySink {
 public:
  void OnRefresh(const machine::Refresh& refresh) override {
    std::lock_guard lock(mutex);
    indices.push_back(refresh.index);
    times.push_back(refresh.time_ns);
    host.push_back(std::chrono::steady_clock::now());
    if (on_refresh) on_refresh(refresh.index);
  }
  size_t Count() {
    std::lock_guard lock(mutex);
    return indices.size();
  }
  std::function<void(uint64_t)> on_refresh;
  std::mutex mutex;
  std::vector<uint64_t> indices;
  std::vector<TimeNs> times;
  std::vector<std::chrono::steady_clock::time_point> host;
};

constexpr int kFrames = 50;

void PacedFrames() {
  for (int frame = 0; frame < kFrames; ++frame) PaceFrame();
}

double MsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A run on the virtual clock that changes to the real clock at refresh 35: every refresh up to
// the change is handed over, in order and at its own machine time (after it a loaded host may
// skip a refresh it is late for, never reorder one), and from the change on the waits take host
// time (a slow host can only make them longer). After the run the PC lingers without waiting.
TEST(Clock, VirtualClockChangesToTheRealClockOnce) {
#ifdef __EMSCRIPTEN__
  // Without a second thread a wait on the real clock spins instead of sleeping, so a busy host
  // makes it miss refreshes. The web page runs the machine on the virtual clock only.
  GTEST_SKIP() << "the real clock's waits need host threads, which the WebAssembly build has not";
#endif
  machine::MachineConfig config;
  machine::Machine m(config);
  RefreshLog log;
  log.on_refresh = [&m](uint64_t index) {
    if (index == 35) m.StartRealClock({machine::PaceMode::kVsync, 70});
  };
  m.SetDisplaySink(&log);
  ASSERT_EQ(0, m.Run(&NoLoad, &PacedFrames));
  ASSERT_GT(log.indices.size(), 36u);
  for (size_t i = 0; i < log.indices.size(); ++i) {
    if (i <= 35) {
      ASSERT_EQ(log.indices[i], i);
    }
    if (i > 0) {
      ASSERT_GT(log.indices[i], log.indices[i - 1]);
    }
    ASSERT_EQ(log.times[i], RefreshTime(log.indices[i]));
  }
  const double refresh_ms = RefreshTime(1) / 1e6;
  const size_t last = log.indices.size() - 1;
  EXPECT_GE(MsBetween(log.host[35], log.host[last]),
            static_cast<double>(log.indices[last] - 35 - 1) * refresh_ms);
  const size_t before_linger = log.indices.size();
  m.Linger(RefreshTime(2));
  EXPECT_GT(log.indices.size(), before_linger);
}

// Paused from the display sink at the first refresh handed over from refresh 5 on (a loaded
// host may skip a refresh it is late for) and resumed 700 ms later by the host: no refresh while
// held, and machine time goes on from where it stopped rather than jumping by the pause. The
// check compares machine time with host time across the pause, so a loaded host that is slow to
// wake the program after the resume moves both alike.
TEST(Clock, PauseStopsTheRealClockAndResumeGoesOnFromThere) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs a second host thread, which the WebAssembly build has not";
#endif
  machine::MachineConfig config;
  config.clock = machine::ClockKind::kReal;
  machine::Machine m(config);
  RefreshLog log;
  size_t held_at = 0;  // the position in the log of the refresh that paused
  log.on_refresh = [&m, &log, &held_at](uint64_t index) {
    if (index >= 5 && held_at == 0) {
      held_at = log.indices.size() - 1;
      m.Pause();
    }
  };
  m.SetDisplaySink(&log);
  size_t count_when_held = 0;
  size_t count_before_resume = 0;
  std::thread host([&] {
    for (int i = 0; i < 10000 && !m.Holding(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    count_when_held = log.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    count_before_resume = log.Count();
    m.Resume();
  });
  ASSERT_EQ(0, m.Run(&NoLoad, &PacedFrames));
  host.join();
  ASSERT_GT(held_at, 0u);
  EXPECT_EQ(count_when_held, held_at + 1);
  EXPECT_EQ(count_before_resume, held_at + 1);
  ASSERT_GT(log.indices.size(), held_at + 1);
  const double host_gap_ms = MsBetween(log.host[held_at], log.host[held_at + 1]);
  const double machine_gap_ms =
      static_cast<double>(log.times[held_at + 1] - log.times[held_at]) / 1e6;
  EXPECT_GE(host_gap_ms, 700);
  // At least 700 ms of the host's gap was held; half of it is left as slack for the scheduler.
  EXPECT_LT(machine_gap_ms, host_gap_ms - 350) << "machine time jumped by the pause";
}

}  // namespace

namespace {

// Frames numbered on the screen's first byte, paced as the machine is configured, up to
// refresh 12.
machine::Machine* g_numbered = nullptr;
void NumberedFrames() {
  uint8_t* screen = LinearPointer(kScreenAddress);
  for (int frame = 0; g_numbered->Now() < RefreshTime(12); ++frame) {
    screen[0] = static_cast<uint8_t>(frame);
    PaceFrame();
  }
}

// The refreshes' index, time and first screen byte.
class NumberLog final : public machine::DisplaySink {
 public:
  void OnRefresh(const machine::Refresh& refresh) override {
    std::lock_guard lock(mutex);
    lines.push_back({refresh.index, refresh.time_ns, refresh.screen[0]});
    if (on_refresh) on_refresh(refresh.index);
  }
  struct Line {
    uint64_t index;
    TimeNs time_ns;
    uint8_t number;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
  std::function<void(uint64_t)> on_refresh;
  std::mutex mutex;
  std::vector<Line> lines;
};

// Paused at refresh 5 on the real clock, three steps hand over refreshes 6, 7 and 8, one each,
// at their own machine times and showing what a run on the virtual clock shows there, and hold
// again after each (unpaced frames too: a step waits for the refresh). Resumed after 700 ms
// held, machine time goes on from the last step's refresh rather than jumping by the pause.
TEST(Clock, EachStepWhilePausedHandsOverTheNextRefreshAndHoldsAgain) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "needs a second host thread, which the WebAssembly build has not";
#endif
  std::vector<NumberLog::Line> virtual_run;
  {
    machine::Machine m(machine::MachineConfig{});
    g_numbered = &m;
    NumberLog log;
    m.SetDisplaySink(&log);
    ASSERT_EQ(0, m.Run(&NoLoad, &NumberedFrames));
    virtual_run = log.Lines();
    ASSERT_GT(virtual_run.size(), 9u);
  }
  for (const machine::PaceMode pacing : {machine::PaceMode::kVsync, machine::PaceMode::kNone}) {
    SCOPED_TRACE(pacing == machine::PaceMode::kNone ? "unpaced" : "paced by the refresh");
    machine::MachineConfig config;
    config.clock = machine::ClockKind::kReal;
    config.pacing.mode = pacing;
    machine::Machine m(config);
    g_numbered = &m;
    NumberLog log;
    bool paused = false;
    log.on_refresh = [&m, &paused](uint64_t index) {
      if (index >= 5 && !paused) {
        paused = true;
        m.Pause();
      }
    };
    m.SetDisplaySink(&log);
    std::vector<std::vector<NumberLog::Line>> after_step;
    double held_host_ms = 0;
    std::thread host([&] {
      const auto held = [&m] {
        for (int i = 0; i < 10000 && !m.Holding(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      };
      held();
      after_step.push_back(log.Lines());
      for (int step = 0; step < 3; ++step) {
        const size_t before = log.Lines().size();
        m.StepRefresh();
        for (int i = 0; i < 10000 && log.Lines().size() == before; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        held();
        after_step.push_back(log.Lines());
      }
      const auto since = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      after_step.push_back(log.Lines());
      held_host_ms = MsBetween(since, std::chrono::steady_clock::now());
      m.Resume();
    });
    ASSERT_EQ(0, m.Run(&NoLoad, &NumberedFrames));
    host.join();
    ASSERT_EQ(after_step.size(), 5u);
    const std::vector<NumberLog::Line> at_pause = after_step[0];
    ASSERT_FALSE(at_pause.empty());
    const uint64_t paused_at = at_pause.back().index;
    for (size_t step = 1; step <= 3; ++step) {
      const std::vector<NumberLog::Line>& lines = after_step[step];
      ASSERT_EQ(lines.size(), at_pause.size() + step) << "one refresh a step";
      const NumberLog::Line& shown = lines.back();
      EXPECT_EQ(shown.index, paused_at + step);
      EXPECT_EQ(shown.time_ns, RefreshTime(shown.index));
      // Paced by the refresh, the run up to the pause was the virtual clock's too.
      if (pacing == machine::PaceMode::kVsync) EXPECT_EQ(shown, virtual_run[shown.index]);
    }
    EXPECT_EQ(after_step[4], after_step[3]) << "held after the last step";
    const std::vector<NumberLog::Line> all = log.Lines();
    ASSERT_GT(all.size(), after_step[3].size());
    const NumberLog::Line& resumed = all[after_step[3].size()];
    EXPECT_GT(resumed.index, paused_at + 3);
    EXPECT_LT(static_cast<double>(resumed.time_ns - RefreshTime(paused_at + 3)) / 1e6,
              held_host_ms - 350)
        << "machine time jumped by the pause";
  }
}

}  // namespace
