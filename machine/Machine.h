// The stand-in PC as the host sees it: build one Machine per run (and per test), give it the sinks
// for what it shows, sounds and prints, hand it key events, and Run the program on it. All state
// lives in the Machine object; the free functions of Api.h act on the machine that is running.
//
// Threads: Run executes the program (and its interrupt handlers) on the calling thread. From other
// threads only PostKey, Wake, Abort, Pause, Resume, StepRefresh and the members marked so below
// may be called;
// the sinks are called on the Run thread, except AudioSink::Pull, which the host audio thread
// calls.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/Api.h"

namespace machine {

// Time is counted in nanoseconds from power-on, as an integer. Periodic events are computed from
// their index (event k at floor(k * period_num / period_den)) so nothing drifts.
using TimeNs = uint64_t;

enum class ClockKind {
  kVirtual,  // time advances only when the program waits, to the next due event: deterministic
  kReal,     // the host's steady clock decides when events fall due; waits sleep
};

// kHost: each frame ends when MachineConfig::frame_end says.
enum class PaceMode { kVsync, kNone, kFixed, kHost };

struct Pacing {
  PaceMode mode = PaceMode::kVsync;
  uint32_t fps = 70;  // for kFixed: each frame takes 1/fps of time from the previous pace point
};

// The display refresh: mode 0x13 scans out at 25.175 MHz / (800 * 449) = 125875/1796 Hz.
constexpr uint64_t kRefreshNum = 1796;  // period = kRefreshNum / kRefreshDen seconds
constexpr uint64_t kRefreshDen = 125875;
// The time of refresh k (the start of its vertical retrace).
constexpr TimeNs RefreshTime(uint64_t k) { return k * kRefreshNum * 1000000000ull / kRefreshDen; }

// The sound card's output, 16-bit stereo frames: its rate of 617400 / active voices at the 14
// voices a driver sets (fewer it cannot), which the hosts' sound takes.
constexpr uint32_t kAudioRate = 617400 / 14;

// The host's steady clock, in nanoseconds, which the real clock follows: an audio sink that tells
// when its frames are heard reads the same clock.
int64_t HostSteadyNs();

// The wavetable sound card, fitted on the expansion bus (SoundCard.h has its ports and registers).
// DOS's set-up names it in the environment, after the other entries, as
// ULTRASND=<base port in hex>,<DMA channel>,<DMA channel>,<line>,<line>.
struct SoundCardConfig {
  uint16_t base_port = 0x240;  // 0x210 to 0x260: ports base to base + 0xF and base + 0x100 on
  uint8_t dma_channel = 5;     // 0 to 7: the DMA channel the card takes its transfers on
  uint8_t irq_line = 11;       // 3 to 15: 0 and 1 are the timer's and keyboard's, 2 the cascade
  // The listener's mixing settings for the card's music, which DOS's set-up hands the program in
  // its environment after ULTRASND (QUORVINT_MIX=<volume>,<separation>,<interpolation>, an unset
  // one left empty; no entry when none is set). Their meaning and limits are the program's; a
  // value outside them (kUnsetMixer unless set) leaves the program's own choice.
  static constexpr uint16_t kUnsetMixer = 0xFFFF;
  std::array<uint16_t, 3> mixer = {kUnsetMixer, kUnsetMixer, kUnsetMixer};
  // A host that shows and plays nothing before some moment (a seek's run-up) says so in a fourth
  // field of the same entry: the machine time in milliseconds before which nobody listens, which
  // the program may use to skip work on sound that is never heard. 0: always listened to;
  // kNeverListened: a run nobody hears at all (a day, the longest the program takes).
  static constexpr uint32_t kNeverListened = 86'400'000;
  uint32_t quiet_until_ms = 0;
};

// Why the card cannot be fitted as `card` says, or empty when it can.
std::string SoundCardFault(const SoundCardConfig& card);
// The environment entry DOS's set-up writes for the card: "ULTRASND=240,5,5,11,11".
std::string SoundCardEnvironment(const SoundCardConfig& card);
// The entry for the mixing settings ("QUORVINT_MIX=40,,1"), or empty when none is set.
std::string MixingEnvironment(const SoundCardConfig& card);

// The host file DOS opens for `dos_name` (any case) in `data_dir`: a regular file, reached
// directly or through a link, whose name does not leave the folder. The front end checks the
// data by it, so the two agree on what the program will find.
std::optional<std::filesystem::path> DataFileFor(const std::filesystem::path& data_dir,
                                                 const std::string& dos_name);

struct MachineConfig {
  ClockKind clock = ClockKind::kVirtual;
  Pacing pacing;
  std::filesystem::path data_dir = ".";       // DOS's current directory
  std::optional<SoundCardConfig> sound_card;  // none fitted unless set
  // The rest of the DOS environment block, "NAME=value" each (with a card fitted, ULTRASND and
  // QUORVINT_MIX are the card's own).
  std::vector<std::string> environment;
  uint32_t memory_bytes = 16u << 20;    // all linear memory, conventional included
  uint32_t low_pool_bytes = 0x60000;    // free conventional memory handed to the program
  uint32_t high_pool_bytes = 8u << 20;  // free extended memory handed to the program
  // For PaceMode::kHost: the machine time at which frame `frame` (counted from 0) ends, asked at
  // its PaceFrame on the Run thread; a time already past does not wait. A test replays another
  // machine's frame times with it.
  std::function<TimeNs(uint64_t frame, TimeNs now_ns)> frame_end;
  bool trace_calls = false;  // keep a log of DOS, BIOS and port calls for tests (CallLog)
};

// One displayed refresh, handed over at the start of its vertical retrace.
struct Refresh {
  uint64_t index = 0;  // counts refreshes from 0 (the first after power-on)
  TimeNs time_ns = 0;
  uint8_t mode = 0x03;              // current video mode
  const uint8_t* screen = nullptr;  // 64000 bytes at 0xA0000 (mode 0x13)
  const uint8_t* text = nullptr;    // 80x25 character/attribute pairs at 0xB8000 (mode 0x03)
  const uint8_t* dac = nullptr;     // 768 bytes, 6-bit components
  uint8_t border = 0;               // overscan palette index
};

// A 6-bit DAC component as the 8-bit one a host shows: (c << 2) | (c >> 4), so 63 is 255.
constexpr uint8_t WidenDacComponent(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x3F) << 2) | ((c & 0x3F) >> 4));
}

class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  virtual void OnRefresh(const Refresh& refresh) = 0;  // on the Run thread; copy what you keep
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Headless: the card hands over every frame it plays, in order, on the Run thread, stamped with
  // the time of its first frame. Sample-exact with the clock.
  virtual void OnAudio(TimeNs time_ns, const int16_t* frames, uint32_t frame_count) = 0;
  // Real clock: the sink reports how many frames the host device has taken so far (thread-safe,
  // called on the Run thread) so the card can tell when a block is heard; 0 on the virtual clock.
  virtual uint64_t FramesConsumed() const { return 0; }
  // Real clock: frames between the sink taking a frame and the listener hearing it.
  virtual uint32_t OutputLatencyFrames() const { return 0; }
  // Real clock, during a step (Machine::StepRefresh): the frames the card plays meanwhile, on the
  // Run thread. They are heard by nobody, but count as heard at once: a sink that plays the
  // stream drops as many of its oldest unplayed frames, so what it plays afterwards, and when
  // the card learns it is heard, goes on as if the step's refresh had been played. By default
  // they go to OnAudio.
  virtual void OnStepAudio(TimeNs time_ns, const int16_t* frames, uint32_t frame_count) {
    OnAudio(time_ns, frames, frame_count);
  }
};

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(const char* bytes, size_t size) = 0;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void SetDisplaySink(DisplaySink* sink);
  // Every whole frame a scene draws (each PaceFrame, before its wait), not only the refreshes:
  // the sink sees the screen as the frame left it; `index` counts the frames. Before Run.
  void SetFrameSink(DisplaySink* sink);
  // Before Run, or on the Run thread during it: the card hands the sink the frames it plays from
  // then on, and counts frames (for FramesConsumed) from the first it hands over.
  void SetAudioSink(AudioSink* sink);
  void SetConsoleSink(TextSink* sink);  // DOS console output (functions 09h, 40h on handle 1)
  void SetErrorSink(TextSink* sink);    // DOS handle 2; defaults to the host's standard error

  // Key events as set-1 scan-code bytes (a release has bit 7 set; extended keys come with their
  // 0xE0 prefix byte). The keyboard controller delivers them one at a time on port 0x60 and IRQ 1.
  void ScheduleKey(TimeNs at, uint8_t scan_code);  // virtual clock, before or during Run
  void PostKey(uint8_t scan_code);                 // real clock, any thread: delivered now
  // Ends waits early and makes Halt and PaceFrame return promptly; thread-safe. Used with a
  // posted key when the window closes.
  void Wake();

  // Loads the program (calls `load`, which places the program image), then calls `entry`, until
  // the program returns to DOS. Gives the exit code. Runs once per Machine.
  int Run(void (*load)(), void (*entry)());

  // After Run: the PC stays on at the DOS prompt for `duration_ns` more of machine time, handing
  // over the refreshes (and the card's output) of what the display then shows, so a recording or
  // a window ends on the closing text. No program code runs any more. Nothing is waited for, on
  // either clock (on the real clock a refresh that another overtakes is not handed over). Nothing
  // after an aborted run; an Abort during the linger ends it at the next refresh.
  void Linger(TimeNs duration_ns);

  // A machine built for the virtual clock changes to the real clock, once: machine time goes on
  // from Now() as the host's clock moves, waits sleep, and the sound card's blocks are heard when
  // the audio sink reports them played. `pacing` replaces the configured pacing (the virtual clock
  // cannot pace by nothing). Run thread only, during Run (from a sink): a host runs the machine
  // on the virtual clock up to a moment, then shows the rest as it happens.
  void StartRealClock(const Pacing& pacing);

  // Real clock, any thread: Pause holds the program at its next safe point and stops machine
  // time; Resume lets both go on from where they stopped. Neither waits for the Run thread.
  void Pause();
  void Resume();
  // Real clock, any thread: while paused, the program goes on until the machine hands over its
  // next refresh, and holds there again with machine time stopped at that refresh's time. A step
  // moves machine time as the virtual clock does (from event to event while the program waits,
  // taking no host time; with pacing 'none' each frame waits for the refresh meanwhile), so it
  // shows what a run on the virtual clock shows; the card's frames played meanwhile go to the
  // audio sink's OnStepAudio. Steps asked for during one follow it; one asked for before the
  // pause holds waits for it; Resume forgets those not yet taken. Does not wait for the Run
  // thread.
  void StepRefresh();
  // For tests: true while the Run thread is held by a pause.
  bool Holding() const;

  TimeNs Now() const;
  // A symbol registered by the program (see RegisterSymbol); null when unknown. Run thread only.
  const volatile uint8_t* Symbol(const std::string& name) const;
  // Stops the run at the next safe point as if the program had returned to DOS with `exit_code`
  // (the second Ctrl-C). Thread-safe.
  void Abort(int exit_code);

  // For tests: the log of DOS, BIOS and port calls when config.trace_calls is set, one line each
  // ("int21 3D name=quorvint.dat", "out 3C8 00", ...), and direct access to devices' state.
  const std::vector<std::string>& CallLog() const;
  // When DOS last opened a file of this name (case-insensitive), if it did. Run thread only.
  std::optional<TimeNs> FileOpenedAt(const std::string& name) const;
  uint16_t TimerDivisor() const;  // PIT channel 0 (0 means 65536)
  InterruptHandler CurrentHandler(int line) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace machine
