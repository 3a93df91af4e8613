// The host keys, the keys handed to the presentation, and the window's close requests.
#include "hosts/window/WindowInput.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/cli/RunSetup.h"
#include "hosts/window/ControlBar.h"
#include "hosts/window/Screenshot.h"

namespace hosts {

// The keyboard_ object turns the key into an outcome, and this method carries it out in a fixed
// order: resume if the key plays on, post the scan codes, then act. The codes go to the run that
// was showing when the key came, because an action such as a seek starts another one. While the
// closing text is up, the keyboard is told the same as when the window has no focus.
void WindowInput::OnKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  // The scancode becomes a KeyUsage by a plain cast, so values outside SDL's table are dropped
  // first.
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  const bool pressed = key.type == SDL_KEYDOWN;
  const KeyUsage usage = static_cast<KeyUsage>(sc);  // SDL's scancodes are the USB usages
  const KeyModifiers modifiers{(key.keysym.mod & KMOD_CTRL) != 0, (key.keysym.mod & KMOD_ALT) != 0};
  const HostKeyboard::Outcome out =
      keyboard_.OnKey(usage, pressed, modifiers, focused_ && !closing_text_);
  if (out.plays_on && player_.Paused()) {
    player_.SetPaused(false);
    // Clears the message that pausing left standing, which would otherwise outlast the pause.
    osd_.Keep("");
  }
  Post(out.bytes);
  if (out.action != HostAction::kNone) Act(out.action);
  // A fresh press ends the closing text, not the key that ended the show repeating; modifiers
  // alone do not count.
  if (pressed && !out.host_key && closing_text_ && key.repeat == 0 && !IsModifierKey(usage)) {
    quit_ = true;
  }
}

void WindowInput::SeekTo(machine::TimeNs time_ns) {
  When target;
  target.time_ns = time_ns;
  Seek(target, "to " + ClockText(time_ns));
}

void WindowInput::ShowHelp() { Act(HostAction::kHelp); }

void WindowInput::OnClick() {
  if (closing_text_) quit_ = true;
}

void WindowInput::OnFocus(bool focused) {
  focused_ = focused;
  if (focused) return;
  // The presentation would otherwise never see these keys' release.
  Post(keyboard_.ReleaseAll());
}

void WindowInput::RequestClose(int abort_code) {
  // Counts requests since the last seek, which sets the count back to 0. The first leaves quit_
  // alone and only makes Closing() true; a third or later one does nothing more while the show
  // still runs.
  ++close_requests_;
  // During a run-up the Esc below ends it where it is, and the show there.
  if (closing_text_ || player_.Done()) {
    quit_ = true;  // nothing of the show to end
    return;
  }
  if (close_requests_ == 1) {
    player_.SetPaused(false);
    osd_.Keep("");
    // Set-1 scan codes for Esc: 0x01 is the press, 0x81 (0x01 with bit 7 set) the release.
    player_.PostKey(0x01);
    player_.PostKey(0x81);
    player_.Wake();
  } else if (close_requests_ == 2) {
    Complain("stopped at once");
    player_.Abort(abort_code);
  }
}

void WindowInput::Post(const std::vector<uint8_t>& bytes) {
  for (uint8_t byte : bytes) player_.PostKey(byte);
}

HostView WindowInput::View() const {
  HostView view;
  view.scene = player_.Scene();
  view.closing_text = closing_text_;
  view.paused = player_.Paused();
  view.sound = audio_ != nullptr;
  view.muted = audio_ != nullptr && audio_->feed().Muted();
  view.volume = audio_ != nullptr ? audio_->feed().Gain() : 100;
  // Scene 0 means no scene-back is remembered. The run number must match too, so one remembered
  // from another run is ignored.
  if (back_to_ > 0 && player_.Run() == back_run_) {
    view.back_to = back_to_;
    view.back_pending = !player_.Shown();
    view.back_shown_ago_ns =
        static_cast<machine::TimeNs>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - player_.LiveAt())
                                         .count());
  }
  return view;
}

void WindowInput::Act(HostAction action) {
  const HostDecision d = DecideHostAction(action, View());
  // Switches on the decided action, not the one asked for: a refused request comes back as kNone,
  // perhaps with a message to show.
  switch (d.action) {
    case HostAction::kNone:
      if (!d.message.empty()) osd_.Show(d.message);
      break;
    case HostAction::kFullscreen:
      screen_.ToggleFullscreen();
      break;
    case HostAction::kQuit:
      RequestClose(kFailureExit);
      break;
    case HostAction::kHelp:  // decided as a message alone
      break;
    case HostAction::kScreenshot:
      Screenshot();
      break;
    case HostAction::kStep:
      // Keeps the first step's starting time if more steps come before a new refresh is shown, so
      // together they give one message.
      if (!step_from_) step_from_ = player_.Time();
      player_.Step();
      break;
    case HostAction::kPause:
      player_.SetPaused(d.paused);
      osd_.Show(d.message);
      osd_.Keep(d.paused ? d.message : "");
      break;
    case HostAction::kNextScene:
    case HostAction::kSceneBack: {
      When target;
      target.kind = When::Kind::kScene;
      target.scene = static_cast<uint8_t>(d.scene);
      Seek(target, d.message);
      if (d.action == HostAction::kSceneBack) {
        // Must follow Seek, which zeroes back_to_ and starts the run whose number is stored next.
        back_to_ = d.scene;
        back_run_ = player_.Run();
      }
      break;
    }
    case HostAction::kRestart:
      Seek(When{}, d.message);
      break;
    case HostAction::kMute:
    case HostAction::kVolumeDown:
    case HostAction::kVolumeUp:
      if (audio_ != nullptr) {
        audio_->feed().SetGain(d.volume);
        audio_->feed().SetMuted(d.muted);
      }
      ShowVolume(d.message);
      break;
  }
}

std::string WindowInput::StepMessage(machine::TimeNs shown_ns) {
  // With a step asked for at time 100, a shown time of 100 gives nothing; 114 gives the message
  // once and clears the request.
  if (!step_from_ || shown_ns == *step_from_) return "";
  step_from_.reset();
  return "one refresh on: " + ExactClockText(shown_ns);
}

void WindowInput::Seek(const When& target, const std::string& message) {
  // The show that ends now takes its keys with it.
  keyboard_.ForgetShowKeys();
  // A step still waiting belongs to the old run; left set, the new run's first refresh at another
  // time would be announced as that step.
  step_from_.reset();
  back_to_ = 0;
  closing_text_ = false;
  close_requests_ = 0;
  player_.Start(target);
  osd_.Show(message);
}

void WindowInput::Screenshot() {
  const std::filesystem::path path =
      ScreenshotPath(ScreenshotFolder(screenshot_dir_), std::time(nullptr));
  std::string error;
  if (SaveScreenshot(shown_, path, error)) {
    Complain("screenshot " + path.string());
    osd_.Show("screenshot saved in " + path.parent_path().string() + "/\n" +
              path.filename().string());
  } else {
    Complain(error);
    osd_.Show("no screenshot: see the terminal");
  }
}

void WindowInput::ShowVolume(const std::string& state) {
  // The title keeps the volume state after the on-screen message; nothing in this class sets it
  // back.
  SDL_SetWindowTitle(screen_.window(), ("quorvint - " + state).c_str());
  osd_.Show(state);
}

}  // namespace hosts
