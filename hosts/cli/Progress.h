// The progress line of a headless recording or video: the scene, the show time done of the
// expected total, the speed as a multiple of real time and the time left, on standard error. On a
// terminal it is redrawn in place a few times a second, elsewhere printed as a line of its own
// every few seconds; on a terminal one line sums the run up at the end. Other messages clear a line
// drawn in place first (ClearProgressLine), so they start on a line of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "machine/Machine.h"

namespace hosts {

// Where the run stands.
struct ProgressState {
  int scene = 0;  // 0 before the first scene begins
  machine::TimeNs done_ns = 0;
  machine::TimeNs total_ns = 0;  // the expected end (SetExpectedTotal)
  bool total_is_limit = false;   // an end that may come sooner: "up to"
  std::optional<double> speed;   // show seconds per real second, once measured
};

// "scene 3/9, 1:02 of 4:36 (22 %), 12.3x real time, 0:18 left"
std::string ProgressText(const ProgressState& state);

// Sets the state's total: the first key known to end the show (`key_end`); while there is none,
// where the show left alone ends (`show_end_ns`, 0 when not known), bounded ("up to") while a key
// at a song position or scene may still end it sooner; else, or when the time limit comes first,
// up to the time limit.
void SetExpectedTotal(ProgressState& state, std::optional<machine::TimeNs> key_end,
                      machine::TimeNs show_end_ns, machine::TimeNs time_limit_ns,
                      bool position_keys);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // `in_place`: standard error is a terminal.
  ProgressLine(bool in_place, Clock::time_point start);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // At each refresh, on the thread that runs the show. Writes when a line is due.
  void Update(ProgressState state, Clock::time_point now);
  // On a terminal, the summary line in place of the progress line.
  void Finish(machine::TimeNs done_ns, Clock::time_point now);

  // For the tests: what was written, when not to standard error.
  void CaptureInto(std::string* out) { capture_ = out; }

 private:
  void Write(const std::string& text);

  bool in_place_;
  Clock::time_point start_;
  Clock::time_point last_written_;
  bool written_ = false;
  std::deque<std::pair<Clock::time_point, machine::TimeNs>> samples_;  // for the speed
  std::string* capture_ = nullptr;
};

// Erases a progress line drawn in place, if there is one (any thread).
void ClearProgressLine();

}  // namespace hosts
