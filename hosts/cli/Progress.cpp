// The progress line. The speed is measured over the last few seconds, so a slow stretch of the
// show (a busy scene for the encoder) shows at once in the time left. A line drawn in place is
// known program-wide, under one mutex, so that other messages can clear it first.
#include "hosts/cli/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "hosts/cli/Options.h"

namespace hosts {
namespace {

using std::chrono::duration;

constexpr auto kInPlaceEvery = std::chrono::milliseconds(250);
constexpr auto kLineEvery = std::chrono::seconds(5);
constexpr auto kSpeedWindow = std::chrono::seconds(5);
constexpr auto kSpeedAtLeast = std::chrono::milliseconds(500);

std::mutex g_line_mutex;
bool g_line_drawn = false;  // a line in place on standard error, not yet cleared

void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;  // standard error is the messages' own: nothing to tell of it failing
    done += static_cast<size_t>(n);
  }
}

// m:ss, or h:mm:ss from an hour on.
std::string ClockText(double seconds) {
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

double Seconds(machine::TimeNs ns) { return static_cast<double>(ns) / 1e9; }

}  // namespace

void SetExpectedTotal(ProgressState& state, std::optional<machine::TimeNs> key_end,
                      machine::TimeNs show_end_ns, machine::TimeNs time_limit_ns,
                      bool position_keys) {
  if (key_end && *key_end < time_limit_ns) {
    state.total_ns = *key_end;
    state.total_is_limit = false;
  } else if (!key_end && show_end_ns != 0 && show_end_ns < time_limit_ns) {
    state.total_ns = show_end_ns;
    state.total_is_limit = position_keys;
  } else {
    state.total_ns = time_limit_ns;
    state.total_is_limit = true;
  }
}

std::string ProgressText(const ProgressState& s) {
  std::string text = s.scene > 0
                         ? "scene " + std::to_string(s.scene) + "/" + std::to_string(kSceneCount)
                         : std::string("starting");
  const std::string bound = s.total_is_limit ? "up to " : "";
  text += ", " + ClockText(Seconds(s.done_ns)) + " of " + bound + ClockText(Seconds(s.total_ns));
  if (!s.total_is_limit && s.total_ns > 0) {
    const double percent = 100.0 * Seconds(std::min(s.done_ns, s.total_ns)) / Seconds(s.total_ns);
    text += " (" + std::to_string(static_cast<int>(percent)) + " %)";
  }
  if (s.speed && *s.speed > 0) {
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1fx", *s.speed);
    const double left = Seconds(s.total_ns > s.done_ns ? s.total_ns - s.done_ns : 0) / *s.speed;
    text += ", " + std::string(speed) + " real time, " + bound + ClockText(left) + " left";
  }
  return text;
}

ProgressLine::ProgressLine(bool in_place, Clock::time_point start)
    : in_place_(in_place), start_(start), last_written_(start) {}

ProgressLine::~ProgressLine() {
  if (capture_ == nullptr) ClearProgressLine();
}

void ProgressLine::Update(ProgressState state, Clock::time_point now) {
  samples_.emplace_back(now, state.done_ns);
  while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindow) samples_.pop_front();
  const auto [since, from_ns] = samples_.front();
  if (now - since >= kSpeedAtLeast) {
    state.speed = Seconds(state.done_ns - from_ns) / duration<double>(now - since).count();
  }
  if (now - last_written_ < (in_place_ ? kInPlaceEvery : kLineEvery)) return;
  last_written_ = now;
  Write(ProgressText(state));
}

void ProgressLine::Finish(machine::TimeNs done_ns, Clock::time_point now) {
  // A log has had its lines; a terminal keeps one to say how the run went.
  if (!in_place_) return;
  const double real = duration<double>(now - start_).count();
  char speed[48] = "";
  if (real > 0) std::snprintf(speed, sizeof speed, " (%.1fx real time)", Seconds(done_ns) / real);
  const std::string text = "quorvint: " + ClockText(Seconds(done_ns)) + " of show done in " +
                           ClockText(real) + speed + "\n";
  if (capture_ != nullptr) {
    *capture_ += text;
    return;
  }
  std::lock_guard<std::mutex> lock(g_line_mutex);
  WriteAll(std::string(g_line_drawn ? "\r\033[K" : "") + text);
  g_line_drawn = false;
}

void ProgressLine::Write(const std::string& text) {
  if (capture_ != nullptr) {
    *capture_ += (in_place_ ? "\r" : "") + ("quorvint: " + text) + (in_place_ ? "" : "\n");
    return;
  }
  std::lock_guard<std::mutex> lock(g_line_mutex);
  if (in_place_) {
    // Within the terminal's width, or it would wrap and the next draw would not cover it.
    std::string line = "quorvint: " + text;
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        line.size() >= size.ws_col) {
      line.resize(size.ws_col - 1u);
    }
    WriteAll("\r" + line + "\033[K");
    g_line_drawn = true;
  } else {
    WriteAll("quorvint: " + text + "\n");
  }
}

void ClearProgressLine() {
  std::lock_guard<std::mutex> lock(g_line_mutex);
  if (!g_line_drawn) return;
  WriteAll("\r\033[K");
  g_line_drawn = false;
}

}  // namespace hosts
