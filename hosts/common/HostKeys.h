// The host keys: the keys the window and the web page take for themselves (pause, seeks, sound,
// fullscreen, a screenshot, quit), which the show never sees. One table says which key does what
// and writes --help's list and the README's table; one decision says what a key does in the
// state the host is in (which scene a seek goes to, the volume it sets, the message it shows);
// HostKeyboard keeps which keys the show saw pressed and which host keys are still held, so each
// host only acts on its answers. The page's worker asks the same code in the WebAssembly core.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/ScanCodes.h"
#include "machine/Machine.h"

namespace hosts {

enum class HostAction : uint8_t {
  kNone,  // the key is the show's
  kPause,
  kNextScene,
  kSceneBack,
  kRestart,
  kFullscreen,
  kScreenshot,
  kMute,
  kVolumeDown,
  kVolumeUp,
  kQuit,
  kHelp,  // a Ctrl chord that is no host key: the host keys are shown, nothing ends
  kStep,  // while paused, one refresh on
};
constexpr HostAction kLastHostAction = HostAction::kStep;

// The action's name as the page's script writes it: "pause", "next-scene", ...
const char* HostActionName(HostAction action);

struct KeyModifiers {
  bool ctrl = false;
  bool alt = false;
};

// What `usage` does with `modifiers` held; kNone for a key of the show.
HostAction HostKeyAction(KeyUsage usage, KeyModifiers modifiers);

// The host keys and what they do, in the order the help lists them ("Pause, Ctrl+P", "pause
// and resume: ..."); the list as --help writes it and the README's table, from the same rows.
struct HostKeyHelp {
  std::string keys;
  std::string does;
};
std::vector<HostKeyHelp> HostKeyHelps();
std::string HostKeysHelp();
// The host keys in short lines for showing over the picture (a Ctrl chord that is no host key,
// the control bar's "?").
std::string HostKeysOverlay();
std::string HostKeysMarkdown();

constexpr int kVolumeStep = 10;  // percent of loudness a volume key moves
// A scene-back again while the last one's run is on its way, or within this of its first
// picture, goes one scene further back.
constexpr machine::TimeNs kBackAgainNs = 1'000'000'000;

// What the host shows when the key comes.
struct HostView {
  int scene = 0;              // the scene on screen, 0 before the first
  bool closing_text = false;  // the show has ended and shows its closing text
  bool paused = false;
  bool sound = false;  // a sound device plays the show
  bool muted = false;
  int volume = 100;  // percent of loudness
  // The last seek, when it was a scene-back and nothing has been sought since: the scene it went
  // to (0 otherwise), whether its run is still on its way, and how long ago it was first shown.
  int back_to = 0;
  bool back_pending = false;
  machine::TimeNs back_shown_ago_ns = 0;
};

// What the host does.
struct HostDecision {
  // kNone: nothing but the message (if any). kStep: one refresh on, still paused; the message is
  // the host's to make (where the step went).
  HostAction action = HostAction::kNone;
  int scene = 0;        // kNextScene, kSceneBack: the scene the show starts again at
  bool paused = false;  // kPause, kStep: paused from now on
  int volume = 100;     // kMute, kVolumeDown, kVolumeUp: the sound from now on
  bool muted = false;
  std::string message;  // to show over the picture; empty for none
};

// The decision for `action` (a host key's, or a control's that does the same) in `view`.
// kFullscreen, kScreenshot and kQuit are each host's own to carry out and say.
HostDecision DecideHostAction(HostAction action, const HostView& view);

// The message a host shows for its sound: "volume 70 %", "muted", "no sound".
std::string VolumeMessage(bool sound, bool muted, int volume);

// The keyboard as the show and the host share it. A host key's press and release stay with the
// host (its repeats too); every other key goes to the show as set-1 bytes, its release only when
// the show saw its press.
class HostKeyboard {
 public:
  struct Outcome {
    HostAction action = HostAction::kNone;  // a host key's first press
    bool host_key = false;                  // the key (press, repeat or release) is the host's
    std::vector<uint8_t> bytes;             // for the show's keyboard controller
    // A fresh press the show takes (no modifier alone): a paused host plays on, so that the show
    // sees it as it sees any key (a paused show would hold it until the pause ends).
    bool plays_on = false;
  };
  // `to_show`: a press of a key that is not the host's reaches the show (the host may keep it,
  // as the window does while unfocused or while it shows the closing text).
  Outcome OnKey(KeyUsage usage, bool pressed, KeyModifiers modifiers, bool to_show = true);
  // The releases of every key the show saw pressed (the host lost the keyboard).
  std::vector<uint8_t> ReleaseAll();
  // The show that had the keys is gone (a seek): none is held for it any more.
  void ForgetShowKeys() { held_.reset(); }

 private:
  static constexpr size_t kUsages = 256;
  std::bitset<kUsages> swallowed_;  // host keys whose release is still to come
  std::bitset<kUsages> held_;       // keys the show saw pressed
};

// Shift, Ctrl, Alt and the system keys: held with another key, never a key of their own.
bool IsModifierKey(KeyUsage usage);

}  // namespace hosts
