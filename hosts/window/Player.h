// The show as the window plays it: one machine at a time on a thread of its own, which a seek
// replaces. Every run starts afresh from power-on and runs on the virtual clock, shown nothing and
// heard nothing, up to its starting point (the start, a time, a song position or the first refresh
// of a scene); from that refresh on it runs on the real clock with its sound, so what is shown
// after a seek is what a run from the start shows at that moment. The presentation never learns of
// any of this. The window thread calls every member; the machine thread hands refreshes over
// through the frame slot and rings `wake` (refresh) or `done` (the run ended) as SDL events.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/common/ShowMap.h"
#include "hosts/window/AudioOut.h"
#include "hosts/window/FrameSlot.h"
#include "machine/Machine.h"

namespace hosts {

class Player {
 public:
  // `config` is the machine's configuration (any clock: each run starts on the virtual one);
  // `audio` may be null. `wake_refresh` and `wake_done` are called on the machine thread, the
  // latter with the run's number (see Run()).
  Player(const Options& options, const machine::MachineConfig& config, AudioOut* audio,
         std::function<void()> wake_refresh, std::function<void(uint32_t)> wake_done);
  ~Player();  // stops the run

  // Stops the run under way, if any, and starts a fresh one shown from `target`.
  void Start(const When& target);
  // The show map's survey. With it known, a run-up to a scene tells the machine that nobody
  // listens before it, as a run-up to a time does by itself.
  void KnowShowMap(const ShowMap& map) { map_ = map; }

  // The run under way: its number (which its done call carries), whether it is shown yet (the
  // run-up is over), and once done its exit code and whether it was stopped by Stop.
  uint32_t Run() const { return run_; }
  bool Shown() const { return shown_.load(); }
  bool Done() const { return done_.load(); }
  int ExitCode() const { return exit_code_; }

  // The scene of the refresh last handed over (0 before the first), its machine time. While a
  // run-up to a scene is under way, that scene.
  int Scene() const {
    return !shown_.load() && target_.kind == When::Kind::kScene ? target_.scene : scene_.load();
  }
  machine::TimeNs Time() const { return time_ns_.load(); }
  // The machine time at which the finale has played as long as a run nobody ends holds it
  // (kFinaleHoldNs after the second module is opened); 0 until that module is opened.
  machine::TimeNs FinaleEnd() const { return finale_end_ns_.load(); }
  // The run's starting point was never reached: it went live in the last scene instead.
  bool GaveUp() const { return gave_up_.load(); }
  // How long the last run-up took on the host; for --verbose.
  double RunUpSeconds() const { return run_up_s_.load(); }
  // When the run went live, on the host's steady clock.
  std::chrono::steady_clock::time_point LiveAt() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(live_at_ns_.load()));
  }

  // Keys and close requests for the presentation (real clock). A key during a run-up ends the
  // run-up where it is: the run goes live at its next refresh and the key reaches the scene
  // shown there, as it would in a run from the start.
  void PostKey(uint8_t scan_code);
  void Wake();
  void Abort(int exit_code);

  // Pause holds the picture (the machine stops at its next safe point, its clock with it) and
  // plays silence; it carries over to the next run.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // While paused: the show one refresh on (the next one the machine shows), held there again;
  // its sound is not played but counts as heard, so picture and sound go on in step. Steps asked
  // for during a run-up are taken where the run goes live. Nothing while playing.
  void Step();

  FrameSlot& slot() { return slot_; }

 private:
  class RunUp;
  void Stop();

  const Options& options_;
  machine::MachineConfig config_;
  AudioOut* audio_;
  std::function<void(uint32_t)> wake_done_;
  FrameSlot slot_;
  StdoutConsole console_;

  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<RunUp> run_up_;
  std::thread thread_;
  uint32_t run_ = 0;
  When target_;  // of the run under way
  ShowMap map_;  // unknown until the survey
  std::atomic<bool> paused_{false};
  std::atomic<bool> shown_{false};
  std::atomic<bool> gave_up_{false};
  std::atomic<bool> done_{true};
  std::atomic<bool> stopping_{false};
  int exit_code_ = 0;
  std::atomic<int> scene_{0};
  std::atomic<machine::TimeNs> time_ns_{0};
  std::atomic<machine::TimeNs> finale_end_ns_{0};
  std::atomic<double> run_up_s_{0};
  std::atomic<int64_t> live_at_ns_{0};
  // Keys that came during the run-up, for the machine thread to post once live.
  std::mutex early_keys_mutex_;
  std::vector<uint8_t> early_keys_;
  // The program's keyboard handler is in place (under early_keys_mutex_): until then keys wait,
  // also after going live (a close request in the first refreshes of a run from the start).
  bool keyboard_ready_ = false;
  std::atomic<bool> go_live_{false};
  // Steps asked for during the run-up (under early_keys_mutex_), taken when it goes live.
  uint32_t early_steps_ = 0;
};

}  // namespace hosts
