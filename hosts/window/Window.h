// The window player: the presentation on the real clock in an SDL window with sound.
#pragma once

#include <SDL.h>

#include <string>

#include "hosts/cli/Options.h"
#include "hosts/window/FrameSlot.h"

namespace hosts {

// For tests that drive the window as a viewer would: called on the window's thread once each time
// round its loop (at least every 100 ms), after any drawing, with what the window shows. It may
// push events (keys, clicks) with SDL_PushEvent and read the window's surface.
class WindowWatcher {
 public:
  struct Seen {
    SDL_Window* window = nullptr;
    const FrameCopy* frame = nullptr;  // the refresh on screen
    bool drawn = false;                // drawn this time round
    uint32_t run = 0;                  // counts the show's runs: a seek starts the next
    bool live = false;                 // the run-up is over
    bool paused = false;
    bool closing_text = false;  // the show is over; the closing text waits for a key
    int scene = 0;
    machine::TimeNs time_ns = 0;  // of the last refresh handed over
    std::string message;          // the message drawn over the picture, if any
  };
  virtual ~WindowWatcher() = default;
  virtual void Look(const Seen& seen) = 0;
};

// Runs the presentation in a window; gives its exit code, or 1 (with one line on standard error)
// when there is no display or the window cannot be made.
int RunWindow(const Options& options, WindowWatcher* watcher = nullptr);

}  // namespace hosts
