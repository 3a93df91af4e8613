// The host keys and the keys handed to the presentation.
#include "frontend/KeySession.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "frontend/RunSetup.h"
#include "frontend/ScanCodes.h"
#include "frontend/Screenshot.h"

namespace frontend {
namespace {

constexpr int kFailureExit = 1;
constexpr int kVolumeStep = 10;

}  // namespace

void KeySession::OnKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  // The scan code indexes both bitsets, whose operator[] does not check its range.
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  const bool pressed = key.type == SDL_KEYDOWN;
  if (!pressed) {
    // The release follows the fate of its press: a host key's is dropped, a held key's is sent. A
    // key in neither set, such as one already let go by OnFocus, is ignored.
    if (swallowed_[sc]) {
      swallowed_[sc] = false;
    } else if (held_[sc]) {
      Send(sc, false);
    }
    return;
  }
  // Tested before HostKey, so holding Alt+Enter toggles once. Enter also stays hidden if Alt is
  // released first.
  if (swallowed_[sc]) return;  // a host key repeating
  if (HostKey(sc, key.keysym.mod)) {
    swallowed_[sc] = true;
    return;
  }
  // Repeats of an ordinary key come through here as well and send its press code again.
  if (focused_) Send(sc, true);
}

void KeySession::OnFocus(bool focused) {
  focused_ = focused;
  if (focused) return;
  // The presentation would otherwise never see these keys' release.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (held_[static_cast<size_t>(sc)]) Send(static_cast<SDL_Scancode>(sc), false);
  }
}

void KeySession::RequestClose(int abort_code) {
  // Requests from all sources share this count, so Alt+F4 followed by the close button makes two.
  // From the third on nothing happens.
  ++close_requests_;
  if (close_requests_ == 1) {
    // Esc pressed and released: in scan code set 1 the release is the press code with bit 7 set,
    // 0x01 + 0x80 = 0x81.
    machine_.PostKey(0x01);
    machine_.PostKey(0x81);
    machine_.Wake();
  } else if (close_requests_ == 2) {
    Complain("stopped at once");
    machine_.Abort(abort_code);
  }
}

void KeySession::Send(SDL_Scancode sc, bool pressed) {
  // Recorded even for a key without a set-1 code, so its state still ends with its release.
  held_[sc] = pressed;
  const std::optional<SetOneKey> key = SetOneCode(sc);
  if (!key) return;
  for (uint8_t byte : KeyBytes(*key, pressed)) machine_.PostKey(byte);
}

// True means the key is taken, and OnKey then hides its release as well. Ctrl+F8, F11 and F12
// return true even without audio, so they never reach the presentation.
bool KeySession::HostKey(SDL_Scancode sc, uint16_t mod) {
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  if (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
    screen_.ToggleFullscreen();
    return true;
  }
  if (alt && sc == SDL_SCANCODE_F4) {
    RequestClose(kFailureExit);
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
        // Changing the volume also ends a mute, so the new level is heard.
        audio_->feed().SetMuted(false);
      }
      ShowVolume();
      return true;
    default:
      return false;
  }
}

void KeySession::Screenshot() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  // If the current directory cannot be read, the relative "." stands in for it.
  const std::filesystem::path path = ScreenshotPath(ec ? "." : dir, std::time(nullptr));
  std::string error;
  if (SaveScreenshot(shown_, path, error)) {
    Complain("screenshot " + path.string());
  } else {
    Complain(error);
  }
}

void KeySession::ShowVolume() {
  std::string title = "quorvint";
  if (audio_ == nullptr) {
    title += " - no sound";
  } else if (audio_->feed().Muted()) {
    title += " - muted";
  } else {
    title += " - volume " + std::to_string(audio_->feed().Gain()) + "%";
  }
  SDL_SetWindowTitle(screen_.window(), title.c_str());
}

}  // namespace frontend
