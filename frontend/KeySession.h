// The window's keyboard and close requests while the presentation runs. Host keys (Alt+Enter,
// Alt+F4, Ctrl+F5/F8/F11/F12) are taken before the presentation sees them, press and release both;
// every other key goes to the machine as set-1 scan codes. Keys held when the window loses the
// keyboard are let go. A close request (the window's close button, Alt+F4, a stop signal) first
// ends the presentation as Esc would, and a second one stops it at once.
#pragma once

#include <SDL.h>

#include <bitset>

#include "frontend/AudioOut.h"
#include "frontend/FrameSlot.h"
#include "frontend/Screen.h"
#include "machine/Machine.h"

namespace frontend {

class KeySession {
 public:
  // `shown` is the refresh on screen, which a screenshot saves.
  KeySession(machine::Machine& m, Screen& screen, AudioOut* audio, const FrameCopy& shown)
      : machine_(m), screen_(screen), audio_(audio), shown_(shown) {}

  void OnKey(const SDL_KeyboardEvent& key);
  void OnFocus(bool focused);
  // Ends the presentation as Esc would the first time, with `abort_code` at once the second.
  void RequestClose(int abort_code);

 private:
  void Send(SDL_Scancode sc, bool pressed);
  bool HostKey(SDL_Scancode sc, uint16_t mod);
  void Screenshot();
  void ShowVolume();

  machine::Machine& machine_;
  Screen& screen_;
  AudioOut* audio_;
  const FrameCopy& shown_;
  std::bitset<SDL_NUM_SCANCODES> swallowed_;  // host keys whose release is still to come
  std::bitset<SDL_NUM_SCANCODES> held_;       // keys the presentation saw pressed
  bool focused_ = true;
  int close_requests_ = 0;
};

}  // namespace frontend
