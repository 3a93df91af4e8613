// The host keys, the keys handed to the presentation, and the window's close requests.
#include "hosts/window/KeySession.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/cli/RunSetup.h"
#include "hosts/common/ScanCodes.h"
#include "hosts/window/Screenshot.h"

namespace hosts {
namespace {

// Sorts each key event into a host command, a request to quit, or bytes for the presentation.
// OnKey tries HostKey first; a press it takes is marked in swallowed_, so its repeats and release
// go no further, while a press sent on is marked in held_, so its release can follow. The seeks
// all go through Seek, which starts the player at a new target and clears the closing state that
// OnKey and RequestClose consult.
constexpr int kVolumeStep = 10;
constexpr auto kBackAgain = std::chrono::seconds(1);  // a second Ctrl+Left goes one further

std::string SceneMessage(int scene) {
  return "scene " + std::to_string(scene) + " of " + std::to_string(kSceneCount);
}

}  // namespace

void KeySession::OnKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  const bool pressed = key.type == SDL_KEYDOWN;
  if (!pressed) {
    // Ctrl may be up before the key is, so a release goes by what its press did, not by the
    // modifiers now. One whose press was never sent, or was forgotten by a seek, is dropped.
    if (swallowed_[sc]) {
      swallowed_[sc] = false;
    } else if (held_[sc]) {
      Send(sc, false);
    }
    return;
  }
  if (swallowed_[sc]) return;  // a host key repeating
  if (HostKey(sc, key.keysym.mod)) {
    swallowed_[sc] = true;
    return;
  }
  if (closing_text_) {
    // A fresh press, not the key that ended the show repeating; modifiers alone do not count.
    const bool modifier = sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT ||
                          sc == SDL_SCANCODE_LCTRL || sc == SDL_SCANCODE_RCTRL ||
                          sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT ||
                          sc == SDL_SCANCODE_LGUI || sc == SDL_SCANCODE_RGUI;
    if (key.repeat == 0 && !modifier) quit_ = true;
    return;
  }
  if (focused_) Send(sc, true);
}

void KeySession::OnClick() {
  if (closing_text_) quit_ = true;
}

void KeySession::OnFocus(bool focused) {
  focused_ = focused;
  if (focused) return;
  // The presentation would otherwise never see these keys' release.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (held_[static_cast<size_t>(sc)]) Send(static_cast<SDL_Scancode>(sc), false);
  }
}

// The first request plays an Esc to the show, the second aborts with abort_code, and later ones do
// nothing more until Seek sets the count back to zero.
void KeySession::RequestClose(int abort_code) {
  ++close_requests_;
  // During a run-up the Esc below ends it where it is, and the show there.
  if (closing_text_ || player_.Done()) {
    quit_ = true;  // nothing of the show to end
    return;
  }
  if (close_requests_ == 1) {
    // Unpaused first so that the show runs on to meet the Esc; 0x01 is its press and 0x81 its
    // release.
    player_.SetPaused(false);
    osd_.Keep("");
    player_.PostKey(0x01);
    player_.PostKey(0x81);
    player_.Wake();
  } else if (close_requests_ == 2) {
    Complain("stopped at once");
    player_.Abort(abort_code);
  }
}

// A key without a set-one code is still marked held but posts nothing.
void KeySession::Send(SDL_Scancode sc, bool pressed) {
  held_[sc] = pressed;
  const std::optional<SetOneKey> key = SetOneCode(static_cast<KeyUsage>(sc));
  if (!key) return;
  for (uint8_t byte : KeyBytes(*key, pressed)) player_.PostKey(byte);
}

// True means the key is the host's, even where it changes nothing, as with the volume keys when
// there is no audio. OnKey then keeps it from the presentation.
bool KeySession::HostKey(SDL_Scancode sc, uint16_t mod) {
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  if (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
    screen_.ToggleFullscreen();
    return true;
  }
  if (alt && sc == SDL_SCANCODE_F4) {
    RequestClose(kStartupFailureExit);
    return true;
  }
  if (sc == SDL_SCANCODE_PAUSE || (ctrl && sc == SDL_SCANCODE_P)) {
    // Still taken: passed back as false, the press would count as a fresh key at the closing text
    // and quit.
    if (closing_text_) return true;
    player_.SetPaused(!player_.Paused());
    osd_.Show(player_.Paused() ? "paused" : "playing");
    osd_.Keep(player_.Paused() ? "paused" : "");
    return true;
  }
  if (!ctrl) return false;
  switch (sc) {
    case SDL_SCANCODE_F5:
      Screenshot();
      return true;
    case SDL_SCANCODE_F8:
      if (audio_ != nullptr) audio_->feed().SetMuted(!audio_->feed().Muted());
      ShowVolume();
      return true;
    case SDL_SCANCODE_F11:
    case SDL_SCANCODE_F12:
      if (audio_ != nullptr) {
        const int step = sc == SDL_SCANCODE_F12 ? kVolumeStep : -kVolumeStep;
        audio_->feed().SetGain(audio_->feed().Gain() + step);
        audio_->feed().SetMuted(false);
      }
      ShowVolume();
      return true;
    case SDL_SCANCODE_RIGHT: {
      // The closing text counts as one past the last scene, so Ctrl+Right there only shows the
      // message.
      const int scene = closing_text_ ? kSceneCount + 1 : player_.Scene() + 1;
      if (scene > kSceneCount) {
        osd_.Show("the last scene");
      } else {
        SeekScene(scene);
      }
      return true;
    }
    case SDL_SCANCODE_LEFT: {
      // Again while the last Ctrl+Left's run is on its way, or within a second of its landing.
      const bool again =
          back_to_ > 0 && player_.Run() == back_run_ &&
          (!player_.Shown() || std::chrono::steady_clock::now() - player_.LiveAt() < kBackAgain);
      int scene = closing_text_ ? kSceneCount : std::max(1, player_.Scene());
      // From scene 5, the first press restarts 5, a quick second goes to 4 and a third to 3,
      // stopping at 1. It counts from back_to_, the last target, so it need not wait for that
      // scene to appear.
      if (again) scene = std::max(1, back_to_ - 1);
      back_to_ = scene;
      SeekScene(scene);
      // Read after the seek, to name the run it started; if another run has replaced it, the next
      // Ctrl+Left begins from the current scene.
      back_run_ = player_.Run();
      return true;
    }
    case SDL_SCANCODE_HOME:
      Seek(When{}, "from the start");
      return true;
    default:
      return false;
  }
}

void KeySession::Seek(const When& target, const std::string& message) {
  // The show that ends now takes its keys with it.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) held_[static_cast<size_t>(sc)] = false;
  // With these cleared, keys reach the show again instead of quitting, and the next close request
  // counts as the first.
  closing_text_ = false;
  close_requests_ = 0;
  player_.Start(target);
  osd_.Show(message);
}

void KeySession::SeekScene(int scene) {
  When target;
  target.kind = When::Kind::kScene;
  target.scene = static_cast<uint8_t>(scene);
  Seek(target, SceneMessage(scene));
}

void KeySession::Screenshot() {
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

// Muted comes before the level because muting leaves the gain as it was.
void KeySession::ShowVolume() {
  std::string state;
  if (audio_ == nullptr) {
    state = "no sound";
  } else if (audio_->feed().Muted()) {
    state = "muted";
  } else {
    state = "volume " + std::to_string(audio_->feed().Gain()) + " %";
  }
  SDL_SetWindowTitle(screen_.window(), ("quorvint - " + state).c_str());
  osd_.Show(state);
}

}  // namespace hosts
