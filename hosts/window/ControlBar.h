// The window's control bar, as video players have it: along the bottom of the window, shown when
// the mouse moves or the screen is tapped and hidden after 2 s still (kept while the pointer is on
// it or a seek is being dragged). It shows pause/play, a frame step (while playing it pauses, as
// Ctrl+. does), the time played and the show's length, a
// seek bar with the nine scenes marked (a click or a drag seeks to that time), the volume (a click
// mutes, the wheel steps it), full screen and "?" for the host keys. It is drawn in the window's
// own layer, like the messages, so never into a screenshot or a recording. This file lays it out,
// tells what a point of it is, and draws it; the window carries the controls out.
#pragma once

#include <chrono>
#include <string>

#include "hosts/common/ShowMap.h"
#include "hosts/window/Osd.h"
#include "hosts/window/WindowLayout.h"

namespace hosts {

class ControlBar {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Control { kNone, kPlayPause, kStep, kSeek, kVolume, kFullscreen, kHelp, kBar };

  // What the bar shows besides the map.
  struct State {
    machine::TimeNs time_ns = 0;  // of the refresh on screen
    bool paused = false;
    bool sound = false;
    bool muted = false;
    int volume = 100;
    bool fullscreen = false;
    bool operator==(const State&) const = default;
  };

  struct Layout {
    Rect bar, play, step, time, seek, track, volume, fullscreen, help;
    int unit = 1;  // window pixels per bar pixel
  };

  explicit ControlBar(ShowMap map) : map_(map) {}

  // The mouse moved or the screen was touched: the bar shows for kShownFor from now.
  void Poke(Clock::time_point now) { poked_at_ = now; }
  bool Visible(Clock::time_point now) const;
  // When the bar goes if nothing happens (for the window's wait); a time in the past if hidden.
  Clock::time_point HidesAt() const { return poked_at_ + kShownFor; }
  // The pointer is on the bar (kept shown).
  void Hover(bool on) { hover_ = on; }

  // A seek being dragged: the time it would go to shows in the bar.
  void Drag(machine::TimeNs at) { dragging_ = true, drag_ns_ = at; }
  void EndDrag() { dragging_ = false; }
  bool Dragging() const { return dragging_; }

  // For a window (its drawn area) of w x h pixels.
  static Layout LayOut(int w, int h);
  static Control Hit(const Layout& layout, int x, int y);
  // The show time at column x of the seek bar (clamped to the show).
  machine::TimeNs SeekTime(const Layout& layout, int x) const;
  const ShowMap& map() const { return map_; }

  // The bar's pixels, to be drawn at layout.bar.
  OsdImage Draw(const Layout& layout, const State& state) const;

  static constexpr Clock::duration kShownFor = std::chrono::seconds(2);

 private:
  ShowMap map_;
  Clock::time_point poked_at_{};
  bool hover_ = false;
  bool dragging_ = false;
  machine::TimeNs drag_ns_ = 0;
};

// "4:05" for a time of the show.
std::string ClockText(machine::TimeNs ns);
// "4:05.123": to the millisecond, which tells one refresh from the next.
std::string ExactClockText(machine::TimeNs ns);

}  // namespace hosts
