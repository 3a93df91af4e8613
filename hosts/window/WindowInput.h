// The window's keyboard, mouse and close requests. The host keys (hosts/common/HostKeys.h) are
// taken before the presentation sees them, press and release both, and carried out here as
// their decisions say. Every other key goes to the running show as set-1 scan codes; keys held
// when the window loses the keyboard are let go. A close request (the window's close button,
// Alt+F4, a stop signal) first ends the show as Esc would and then closes the window; a second one
// stops the show at once. After the show, while the window shows the closing text, a key or a
// click closes it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "hosts/common/HostKeys.h"
#include "hosts/window/AudioOut.h"
#include "hosts/window/FrameSlot.h"
#include "hosts/window/Osd.h"
#include "hosts/window/Player.h"
#include "hosts/window/Screen.h"

namespace hosts {

class WindowInput {
 public:
  // `shown` is the refresh on screen, which a screenshot saves.
  WindowInput(Player& player, Screen& screen, AudioOut* audio, Osd& osd, const FrameCopy& shown)
      : player_(player), screen_(screen), audio_(audio), osd_(osd), shown_(shown) {}

  void OnKey(const SDL_KeyboardEvent& key);
  // A host key's action done for a control of the window's (the control bar's buttons do what
  // their keys do).
  void Act(HostAction action);
  // The control bar's seek: the show again from `time_ns`, as a run from the start shows it.
  void SeekTo(machine::TimeNs time_ns);
  // The host keys over the picture (the bar's "?"; a Ctrl chord that ends nothing does the same).
  void ShowHelp();
  void OnClick();
  void OnFocus(bool focused);
  // Ends the show as Esc would the first time (and closes the window after it), with
  // `abort_code` at once the second.
  void RequestClose(int abort_code);

  // The closing text is shown and waits for a key or a click (or is no longer shown: a seek).
  void SetClosingText(bool shown) { closing_text_ = shown; }
  bool ClosingText() const { return closing_text_; }
  // The window should close: asked for, or the closing text was dismissed.
  bool Quit() const { return quit_; }
  // A close was asked for: the show's end closes the window.
  bool Closing() const { return close_requests_ > 0; }
  // Once the refresh a step went to is shown (`shown_ns` is the shown refresh's time), the
  // message that says where it is; empty before and after.
  std::string StepMessage(machine::TimeNs shown_ns);
  // Where Ctrl+F5 saves (--screenshot-dir), unset for ScreenshotFolder's choice.
  void SetScreenshotDir(std::optional<std::filesystem::path> dir) { screenshot_dir_ = dir; }

 private:
  void Post(const std::vector<uint8_t>& bytes);
  HostView View() const;
  void Seek(const When& target, const std::string& message);
  void Screenshot();
  void ShowVolume(const std::string& state);

  Player& player_;
  Screen& screen_;
  AudioOut* audio_;
  Osd& osd_;
  const FrameCopy& shown_;
  HostKeyboard keyboard_;
  bool focused_ = true;
  int close_requests_ = 0;
  bool closing_text_ = false;
  bool quit_ = false;
  std::optional<std::filesystem::path> screenshot_dir_;
  // The last scene-back: the run it started and the scene it went to.
  uint32_t back_run_ = 0;
  int back_to_ = 0;
  // A step asked for: the time of the refresh shown then.
  std::optional<machine::TimeNs> step_from_;
};

}  // namespace hosts
