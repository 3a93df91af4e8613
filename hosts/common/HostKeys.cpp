// The host keys' table and the decisions they lead to.
#include "hosts/common/HostKeys.h"

#include <algorithm>

#include "hosts/common/HelpText.h"
#include "hosts/common/When.h"

namespace hosts {
namespace {

// Maps key presses to host actions, and actions to what the host should do. The table in Rows
// feeds both the lookup in HostKeyAction and the help texts, so a key and its description change
// together. HostKeyboard::OnKey asks that lookup about each fresh press and either keeps the key
// or turns it into bytes for the show. The host then passes the action with its current view to
// DecideHostAction, which changes nothing itself and returns the new state and message. Only
// HostKeyboard holds state between calls: which keys were swallowed and which the show holds.
enum class Needs : uint8_t { kNothing, kCtrl, kAlt };

// One key with at most one required modifier. A null name hides the key from the help texts, but
// it still works, as the keypad's Enter does.
struct Binding {
  KeyUsage usage;
  Needs needs;
  HostAction action;
  const char* name;  // the key as the help writes it, null for one it leaves out
};

// Keys that share one help entry; their actions may differ, as with mute and the two volume keys.
struct Row {
  std::vector<Binding> bindings;
  const char* does;   // Markdown: `code` is written plain in --help
  const char* brief;  // for the keys shown over the picture
};

// Every host key, in the order the help lists them.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {{{KeyUsage::kPause, Needs::kNothing, HostAction::kPause, "Pause"},
        {KeyUsage::kP, Needs::kCtrl, HostAction::kPause, "P"}},
       "pause and resume: the picture holds, the sound is silent, the clocks stop",
       "pause and resume"},
      {{{KeyUsage::kPeriod, Needs::kCtrl, HostAction::kStep, "."}},
       "while paused, the show one refresh on (1/70 s) and held again; its sound is left out, "
       "so picture and sound stay in step; while playing, pause",
       "paused: one refresh on"},
      {{{KeyUsage::kRight, Needs::kCtrl, HostAction::kNextScene, "Right"}},
       "the next scene",
       "the next scene"},
      {{{KeyUsage::kLeft, Needs::kCtrl, HostAction::kSceneBack, "Left"}},
       "the start of this scene; again within a second of landing: the one before",
       "this scene's start; again: back"},
      {{{KeyUsage::kHome, Needs::kCtrl, HostAction::kRestart, "Home"}},
       "the show again from the start",
       "the show from the start"},
      {{{KeyUsage::kReturn, Needs::kAlt, HostAction::kFullscreen, "Enter"},
        {KeyUsage::kKpEnter, Needs::kAlt, HostAction::kFullscreen, nullptr}},
       "fullscreen on and off",
       "full screen"},
      {{{KeyUsage::kF5, Needs::kCtrl, HostAction::kScreenshot, "F5"}},
       "screenshot of the presentation's picture (`quorvint-YYYYMMDD-HHMMSS.png` in the current "
       "folder, or `--screenshot-dir`; the pictures folder when the current one takes no files); "
       "the message names the whole path",
       "screenshot"},
      {{{KeyUsage::kF8, Needs::kCtrl, HostAction::kMute, "F8"},
        {KeyUsage::kF11, Needs::kCtrl, HostAction::kVolumeDown, "F11"},
        {KeyUsage::kF12, Needs::kCtrl, HostAction::kVolumeUp, "F12"}},
       "mute; volume down, up (even steps of loudness)",
       "mute; volume down, up"},
      {{{KeyUsage::kF4, Needs::kAlt, HostAction::kQuit, "F4"}},
       "quit (the closing text is still printed)",
       "quit"},
  };
  return rows;
}

// "Pause, Ctrl+P"; `compact` names a modifier once for the keys after it that share it
// ("Ctrl+F8/F11/F12"), for the overlay's narrow column.
std::string KeysText(const Row& row, bool compact = false) {
  std::string text;
  const Binding* last = nullptr;
  for (const Binding& b : row.bindings) {
    // Skipped before `last` is set, so a hidden key leaves no stray comma behind.
    if (b.name == nullptr) continue;
    if (compact && last != nullptr && b.needs != Needs::kNothing && b.needs == last->needs) {
      text += "/";
    } else {
      if (last != nullptr) text += ", ";
      text += b.needs == Needs::kCtrl ? "Ctrl+" : b.needs == Needs::kAlt ? "Alt+" : "";
    }
    text += b.name;
    last = &b;
  }
  return text;
}

std::string SceneMessage(int scene) {
  return "scene " + std::to_string(scene) + " of " + std::to_string(kSceneCount);
}

}  // namespace

const char* HostActionName(HostAction action) {
  switch (action) {
    case HostAction::kNone:
      return "none";
    case HostAction::kPause:
      return "pause";
    case HostAction::kNextScene:
      return "next-scene";
    case HostAction::kSceneBack:
      return "scene-back";
    case HostAction::kRestart:
      return "restart";
    case HostAction::kFullscreen:
      return "fullscreen";
    case HostAction::kScreenshot:
      return "screenshot";
    case HostAction::kMute:
      return "mute";
    case HostAction::kVolumeDown:
      return "volume-down";
    case HostAction::kVolumeUp:
      return "volume-up";
    case HostAction::kQuit:
      return "quit";
    case HostAction::kHelp:
      return "help";
    case HostAction::kStep:
      return "step";
  }
  return "none";
}

// The first binding that matches wins. Modifiers beyond the needed one are ignored, so Ctrl+Alt+F4
// still quits and Ctrl+Pause still pauses.
HostAction HostKeyAction(KeyUsage usage, KeyModifiers modifiers) {
  for (const Row& row : Rows()) {
    for (const Binding& b : row.bindings) {
      if (b.usage != usage) continue;
      if ((b.needs == Needs::kCtrl && !modifiers.ctrl) ||
          (b.needs == Needs::kAlt && !modifiers.alt)) {
        continue;
      }
      return b.action;
    }
  }
  // A Ctrl chord ends nothing, as no key with Ctrl held is the show's: it shows the host keys.
  if (modifiers.ctrl && !modifiers.alt && !IsModifierKey(usage)) return HostAction::kHelp;
  // Reached by plain keys, by Ctrl+Alt chords without a binding, and by the Ctrl key itself, which
  // must reach the show like any other modifier.
  return HostAction::kNone;
}

std::vector<HostKeyHelp> HostKeyHelps() {
  std::vector<HostKeyHelp> helps;
  for (const Row& row : Rows()) {
    HostKeyHelp help{KeysText(row), {}};
    for (const char* c = row.does; *c != '\0'; ++c) {
      if (*c != '`') help.does += *c;
    }
    helps.push_back(help);
  }
  return helps;
}

std::string HostKeysHelp() {
  std::string text;
  // With the two leading spaces, keys of up to 22 characters share a line with their text;
  // "Ctrl+F8, Ctrl+F11, Ctrl+F12" has 27 and stands above it.
  for (const HostKeyHelp& help : HostKeyHelps()) text += Wrapped(help.does, 25, "  " + help.keys);
  return text;
}

std::string HostKeysOverlay() {
  std::string text = "host keys (any other key ends the show)";
  for (const Row& row : Rows()) {
    std::string keys = KeysText(row, true);
    // At least one space always follows the keys. "Ctrl+F8/F11/F12" has 15 characters and just
    // fits the 16 columns, which the mouse line below is spaced by hand to match.
    keys.resize(std::max<size_t>(keys.size() + 1, 16), ' ');
    text += "\n" + keys + row.brief;
  }
  return text + "\nthe mouse       the control bar";
}

std::string HostKeysMarkdown() {
  std::string text = "| key | does |\n|---|---|\n";
  for (const Row& row : Rows()) text += "| " + KeysText(row) + " | " + row.does + " |\n";
  return text;
}

std::string VolumeMessage(bool sound, bool muted, int volume) {
  if (!sound) return "no sound";
  if (muted) return "muted";
  return "volume " + std::to_string(volume) + " %";
}

// The decision starts as a copy of the view's pause and sound, so whatever an action leaves alone
// keeps its present value.
HostDecision DecideHostAction(HostAction action, const HostView& view) {
  HostDecision d;
  d.action = action;
  d.paused = view.paused;
  d.volume = view.volume;
  d.muted = view.muted;
  switch (action) {
    case HostAction::kNone:
    case HostAction::kFullscreen:
    case HostAction::kScreenshot:
    case HostAction::kQuit:
      break;
    case HostAction::kPause:
      if (view.closing_text) {
        d.action = HostAction::kNone;  // nothing left to pause
        break;
      }
      d.paused = !view.paused;
      d.message = d.paused ? "paused" : "playing";
      break;
    case HostAction::kNextScene:
      // The closing text counts as past the last scene, so the check below turns the seek into a
      // message only.
      d.scene = view.closing_text ? kSceneCount + 1 : view.scene + 1;
      if (d.scene > kSceneCount) {
        d.action = HostAction::kNone;
        d.scene = 0;
        d.message = "the last scene";
      } else {
        d.message = SceneMessage(d.scene);
      }
      break;
    case HostAction::kSceneBack: {
      // True while the last scene-back is still on its way or was first shown less than a second
      // ago; `back_to` is 0 when there is none to continue.
      const bool again =
          view.back_to > 0 && (view.back_pending || view.back_shown_ago_ns < kBackAgainNs);
      // From scene 5 the first press goes to 5, and a quick second one to 4. The second counts
      // from `back_to`, as the scene on screen may still be the old one while the run is pending.
      // Scene 1 is the floor.
      d.scene = again               ? std::max(1, view.back_to - 1)
                : view.closing_text ? kSceneCount
                                    : std::max(1, view.scene);
      d.message = SceneMessage(d.scene);
      break;
    }
    case HostAction::kRestart:
      d.message = "from the start";
      break;
    case HostAction::kHelp:
      d.action = HostAction::kNone;  // nothing to do but show them
      d.message = HostKeysOverlay();
      break;
    case HostAction::kStep:
      // When already paused, neither branch applies: the action stays kStep and the pause holds.
      if (view.closing_text) {
        d.action = HostAction::kNone;  // nothing left to step through
      } else if (!view.paused) {
        // The first press holds the picture where it is, as a pause; each next one steps.
        d.action = HostAction::kPause;
        d.paused = true;
        d.message = "paused";
      }
      break;
    case HostAction::kMute:
    case HostAction::kVolumeDown:
    case HostAction::kVolumeUp:
      if (!view.sound) {
        // Nothing to change; the host says so.
      } else if (action == HostAction::kMute) {
        d.muted = !view.muted;
      } else {
        const int step = action == HostAction::kVolumeUp ? kVolumeStep : -kVolumeStep;
        // Volume stays within 0 to 100, so 95 goes up to 100. A volume key also ends a mute: muted
        // at 70, volume up gives 80, audible.
        d.volume = std::clamp(view.volume + step, 0, 100);
        d.muted = false;
      }
      d.message = VolumeMessage(view.sound, d.muted, d.volume);
      break;
  }
  return d;
}

bool IsModifierKey(KeyUsage usage) {
  switch (usage) {
    case KeyUsage::kLshift:
    case KeyUsage::kRshift:
    case KeyUsage::kLctrl:
    case KeyUsage::kRctrl:
    case KeyUsage::kLalt:
    case KeyUsage::kRalt:
    case KeyUsage::kLgui:
    case KeyUsage::kRgui:
      return true;
    default:
      return false;
  }
}

HostKeyboard::Outcome HostKeyboard::OnKey(KeyUsage usage, bool pressed, KeyModifiers modifiers,
                                          bool to_show) {
  Outcome out;
  const size_t k = static_cast<size_t>(usage);
  // The usage indexes both bitsets, so one outside them is dropped here.
  if (k >= kUsages) return out;
  // The key is marked even when it has no set-1 code; `bytes` then stays empty.
  const auto send = [&](bool press) {
    held_[k] = press;
    const std::optional<SetOneKey> key = SetOneCode(usage);
    if (key) out.bytes = KeyBytes(*key, press);
  };
  // A release follows what its press did, not the modifiers held now: if Ctrl is let go before P,
  // the release of P still stays with the host. A release whose press went nowhere gives nothing.
  if (!pressed) {
    if (swallowed_[k]) {
      swallowed_[k] = false;
      out.host_key = true;
    } else if (held_[k]) {
      send(false);
    }
    return out;
  }
  // Tested before the lookup, so holding Ctrl+Right seeks once, and its repeats stay with the host
  // even after Ctrl is let go.
  if (swallowed_[k]) {  // a host key repeating
    out.host_key = true;
    return out;
  }
  out.action = HostKeyAction(usage, modifiers);
  if (out.action != HostAction::kNone) {
    swallowed_[k] = true;
    out.host_key = true;
    return out;
  }
  // A press held back here is not marked as held, so its later release is not sent either.
  if (to_show) {
    send(true);
    // The keys the show does not end on: held with another key, or a lock's light.
    out.plays_on = !IsModifierKey(usage) && usage != KeyUsage::kCapslock &&
                   usage != KeyUsage::kNumlockclear && usage != KeyUsage::kScrolllock;
  }
  return out;
}

// Clears each key as it goes, so a second call returns nothing. `swallowed_` is left alone: a host
// key still down keeps its coming release from the show.
std::vector<uint8_t> HostKeyboard::ReleaseAll() {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < kUsages; ++k) {
    if (!held_[k]) continue;
    held_[k] = false;
    const std::optional<SetOneKey> key = SetOneCode(static_cast<KeyUsage>(k));
    if (!key) continue;
    const std::vector<uint8_t> release = KeyBytes(*key, false);
    bytes.insert(bytes.end(), release.begin(), release.end());
  }
  return bytes;
}

}  // namespace hosts
