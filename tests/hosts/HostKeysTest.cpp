// The host keys: which key does what, what it decides in each state, which bytes the show gets,
// and the README's table as the program's own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hosts/common/HostKeys.h"

namespace {

using hosts::HostAction;
using hosts::KeyUsage;

// Each row is one chord, looked up with no state behind it, and many rows come in pairs to pin
// where a modifier matters. Pause acts with or without Ctrl and Alt, while P needs Ctrl. Adding
// Alt turns Ctrl+H from help into nothing, yet Ctrl+Alt+F5 still takes the screenshot. F4 quits
// with Alt but only shows the help with Ctrl.
TEST(HostKeys, EachKeyWithItsModifiersHasOneAction) {
  const struct {
    KeyUsage usage;
    bool ctrl, alt;
    HostAction action;
  } cases[] = {
      {KeyUsage::kPause, false, false, HostAction::kPause},
      {KeyUsage::kPause, true, true, HostAction::kPause},
      {KeyUsage::kP, true, false, HostAction::kPause},
      {KeyUsage::kP, false, false, HostAction::kNone},
      {KeyUsage::kPeriod, true, false, HostAction::kStep},
      {KeyUsage::kPeriod, false, false, HostAction::kNone},
      {KeyUsage::kRight, true, false, HostAction::kNextScene},
      {KeyUsage::kRight, false, false, HostAction::kNone},
      {KeyUsage::kLeft, true, false, HostAction::kSceneBack},
      {KeyUsage::kHome, true, false, HostAction::kRestart},
      {KeyUsage::kReturn, false, true, HostAction::kFullscreen},
      {KeyUsage::kKpEnter, false, true, HostAction::kFullscreen},
      // A Ctrl chord that is no host key ends nothing: it shows the host keys.
      {KeyUsage::kReturn, true, false, HostAction::kHelp},
      {KeyUsage::kH, true, false, HostAction::kHelp},
      {KeyUsage::kSlash, true, false, HostAction::kHelp},
      {KeyUsage::kH, true, true, HostAction::kNone},
      {KeyUsage::kLshift, true, false, HostAction::kNone},
      {KeyUsage::kF5, true, true, HostAction::kScreenshot},
      {KeyUsage::kF8, true, false, HostAction::kMute},
      {KeyUsage::kF11, true, false, HostAction::kVolumeDown},
      {KeyUsage::kF12, true, false, HostAction::kVolumeUp},
      {KeyUsage::kF4, false, true, HostAction::kQuit},
      {KeyUsage::kF4, true, false, HostAction::kHelp},
      {KeyUsage::kEscape, true, true, HostAction::kNone},
  };
  for (const auto& c : cases) {
    // The usage is cast to int so that a failure prints a number along with the modifiers, which
    // is enough to find the row; the loop then goes on to the rest.
    EXPECT_EQ(hosts::HostKeyAction(c.usage, {c.ctrl, c.alt}), c.action)
        << static_cast<int>(c.usage) << " ctrl=" << c.ctrl << " alt=" << c.alt;
  }
}

// DecideHostAction gets the requested action and a snapshot of the host's state, and returns what
// to do, the target scene, the message, and the pause and sound state to take on. The views are
// built first, each differing from a plain playing scene only in the fields its rows are about.
TEST(HostKeys, DecisionsFollowWhatTheHostShows) {
  using hosts::HostView;
  // A playing view with sound at the given scene; all other fields keep HostView's defaults. The
  // volume rows rely on this: the default must be 100 for one step down to read 90.
  const auto at = [](int scene) {
    HostView view;
    view.scene = scene;
    view.sound = true;
    return view;
  };
  // The closing text still counts as scene 9, so going back from it replays scene 9 rather than
  // going to 8, while next, pause and step do nothing there.
  HostView ended = at(9);
  ended.closing_text = true;
  // back_to holds the scene the last step back aimed for. While that step is still pending,
  // another one counts from its target, so 6 becomes 5 instead of 6 again.
  HostView back_pending = at(6);
  back_pending.back_to = 6;
  back_pending.back_pending = true;
  HostView back_recent = at(6);
  back_recent.back_to = 6;
  // One nanosecond inside the window still counts as pressing again and gives scene 5. At exactly
  // kBackAgainNs the window is over, and the press only returns to the start of scene 6.
  back_recent.back_shown_ago_ns = hosts::kBackAgainNs - 1;
  HostView back_late = back_recent;
  back_late.back_shown_ago_ns = hosts::kBackAgainNs;
  // Here 1 - 1 would give scene 0, so the row checks that the target stays at 1.
  HostView back_at_one = at(1);
  back_at_one.back_to = 1;
  back_at_one.back_pending = true;
  HostView paused = at(3);
  paused.paused = true;
  HostView loud = at(3);
  HostView quiet = at(3);
  // Volume 0 and muted are separate states: a step down cannot go below 0 but still clears the
  // mute, and unmuting brings back the volume of 0, not a louder one.
  quiet.volume = 0;
  quiet.muted = true;
  HostView silent = at(3);
  silent.sound = false;

  const struct {
    const char* what;
    HostAction action;
    HostView view;
    // The action the host carries out, which can differ from the one asked for: kNone where
    // nothing applies, or kPause for a step while playing. The scene beside it is 0 when the
    // action has no target scene.
    HostAction does;
    int scene;
    const char* message;
  } cases[] = {
      {"next", HostAction::kNextScene, at(4), HostAction::kNextScene, 5, "scene 5 of 9"},
      {"next before the first", HostAction::kNextScene, at(0), HostAction::kNextScene, 1,
       "scene 1 of 9"},
      {"next from the last", HostAction::kNextScene, at(9), HostAction::kNone, 0, "the last scene"},
      {"next on the closing text", HostAction::kNextScene, ended, HostAction::kNone, 0,
       "the last scene"},
      {"back", HostAction::kSceneBack, at(6), HostAction::kSceneBack, 6, "scene 6 of 9"},
      {"back before the first", HostAction::kSceneBack, at(0), HostAction::kSceneBack, 1,
       "scene 1 of 9"},
      {"back on the closing text", HostAction::kSceneBack, ended, HostAction::kSceneBack, 9,
       "scene 9 of 9"},
      {"back again on the way", HostAction::kSceneBack, back_pending, HostAction::kSceneBack, 5,
       "scene 5 of 9"},
      {"back again within a second", HostAction::kSceneBack, back_recent, HostAction::kSceneBack, 5,
       "scene 5 of 9"},
      {"back again a second later", HostAction::kSceneBack, back_late, HostAction::kSceneBack, 6,
       "scene 6 of 9"},
      {"back again at the first", HostAction::kSceneBack, back_at_one, HostAction::kSceneBack, 1,
       "scene 1 of 9"},
      {"restart", HostAction::kRestart, at(4), HostAction::kRestart, 0, "from the start"},
      {"pause", HostAction::kPause, at(3), HostAction::kPause, 0, "paused"},
      {"resume", HostAction::kPause, paused, HostAction::kPause, 0, "playing"},
      {"pause on the closing text", HostAction::kPause, ended, HostAction::kNone, 0, ""},
      {"step while paused", HostAction::kStep, paused, HostAction::kStep, 0, ""},
      {"step while playing pauses", HostAction::kStep, at(3), HostAction::kPause, 0, "paused"},
      {"step on the closing text", HostAction::kStep, ended, HostAction::kNone, 0, ""},
      {"louder at the top", HostAction::kVolumeUp, loud, HostAction::kVolumeUp, 0, "volume 100 %"},
      {"quieter", HostAction::kVolumeDown, loud, HostAction::kVolumeDown, 0, "volume 90 %"},
      {"quieter at the bottom unmutes", HostAction::kVolumeDown, quiet, HostAction::kVolumeDown, 0,
       "volume 0 %"},
      {"mute", HostAction::kMute, loud, HostAction::kMute, 0, "muted"},
      {"unmute", HostAction::kMute, quiet, HostAction::kMute, 0, "volume 0 %"},
      {"no sound", HostAction::kVolumeUp, silent, HostAction::kVolumeUp, 0, "no sound"},
      {"screenshot is the host's", HostAction::kScreenshot, at(3), HostAction::kScreenshot, 0, ""},
  };
  for (const auto& c : cases) {
    const hosts::HostDecision d = hosts::DecideHostAction(c.action, c.view);
    EXPECT_EQ(d.action, c.does) << c.what;
    EXPECT_EQ(d.scene, c.scene) << c.what;
    EXPECT_EQ(d.message, c.message) << c.what;
  }
  // The paused field is the state after the action, not before it. Pause toggles it, while a step
  // leaves the show paused whether it was playing or not.
  EXPECT_TRUE(hosts::DecideHostAction(HostAction::kPause, at(3)).paused);
  EXPECT_FALSE(hosts::DecideHostAction(HostAction::kPause, paused).paused);
  EXPECT_TRUE(hosts::DecideHostAction(HostAction::kStep, at(3)).paused);
  EXPECT_TRUE(hosts::DecideHostAction(HostAction::kStep, paused).paused);
  EXPECT_EQ(hosts::DecideHostAction(HostAction::kVolumeDown, quiet).muted, false);
  // Without sound the message changes, but the volume still comes back as a valid 100.
  EXPECT_EQ(hosts::DecideHostAction(HostAction::kVolumeUp, silent).volume, 100);
}

// One keyboard object runs through the whole test, so the order of the calls matters: each step
// depends on which keys the earlier ones left pressed.
TEST(HostKeys, TheShowGetsEveryKeyButTheHostsAndOnlyReleasesOfWhatItSawPressed) {
  hosts::HostKeyboard keyboard;
  using Bytes = std::vector<uint8_t>;
  // A host key: its press acts once, its repeats and release stay with the host.
  auto out = keyboard.OnKey(KeyUsage::kF12, true, {true, false});
  EXPECT_EQ(out.action, HostAction::kVolumeUp);
  EXPECT_TRUE(out.bytes.empty());
  // A second press with no release in between is a repeat. It carries no action, but host_key
  // stays true so that it is not taken for a show key.
  out = keyboard.OnKey(KeyUsage::kF12, true, {true, false});
  EXPECT_EQ(out.action, HostAction::kNone);
  EXPECT_TRUE(out.host_key);
  // Ctrl let go before F12: its release is still the host's.
  out = keyboard.OnKey(KeyUsage::kF12, false, {});
  // This release comes with no modifiers, so ownership has to be remembered from the press; judged
  // by the chord alone, F12 would now look like a show key.
  EXPECT_TRUE(out.host_key);
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_FALSE(out.plays_on);
  // Show keys: a press (which plays a paused host on), and a release of an extended key.
  out = keyboard.OnKey(KeyUsage::kA, true, {});
  // The bytes are PC scan codes, where a release is the press code with bit 7 set: 0x4D becomes
  // 0xCD after the 0xE0 prefix. A stays down from here on, which is why ReleaseAll later returns
  // 0x1E + 0x80 = 0x9E.
  EXPECT_EQ(out.bytes, Bytes{0x1E});
  EXPECT_TRUE(out.plays_on);
  EXPECT_EQ(keyboard.OnKey(KeyUsage::kRight, true, {}).bytes, (Bytes{0xE0, 0x4D}));
  out = keyboard.OnKey(KeyUsage::kRight, false, {});
  EXPECT_EQ(out.bytes, (Bytes{0xE0, 0xCD}));
  EXPECT_FALSE(out.plays_on);
  // Ctrl on its own (it may be the start of Ctrl+P) and a lock reach the show but play nothing
  // on: the show does not end on them.
  for (KeyUsage key : {KeyUsage::kLctrl, KeyUsage::kCapslock}) {
    out = keyboard.OnKey(key, true, {key == KeyUsage::kLctrl, false});
    EXPECT_FALSE(out.bytes.empty());
    EXPECT_FALSE(out.plays_on);
    // Both keys are let go again, so that A is the only key left for ReleaseAll to release.
    keyboard.OnKey(key, false, {});
  }
  // A press the show was not given, and so no release either.
  EXPECT_TRUE(keyboard.OnKey(KeyUsage::kB, true, {}, false).bytes.empty());
  // A release byte here would be for a key the show never saw go down.
  EXPECT_TRUE(keyboard.OnKey(KeyUsage::kB, false, {}).bytes.empty());
  // Losing the keyboard lets go of what the show holds, once.
  EXPECT_EQ(keyboard.ReleaseAll(), Bytes{0x9E});
  EXPECT_TRUE(keyboard.ReleaseAll().empty());
  // After a seek the new show never saw the old one's keys.
  keyboard.OnKey(KeyUsage::kA, true, {});
  // A is pressed anew first, because ReleaseAll had already let it go; without that press the
  // empty release below would prove nothing about forgetting.
  keyboard.ForgetShowKeys();
  EXPECT_TRUE(keyboard.OnKey(KeyUsage::kA, false, {}).bytes.empty());
}

TEST(HostKeys, TheReadmesTableAndTheHelpAreTheProgramsOwn) {
  // The path starts at the source directory set by the build, so the test does not depend on where
  // it is run. If the file cannot be opened, the text stays empty and the table is not found in
  // it.
  std::ifstream in(std::string(QUORVINT_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  // The table must appear exactly, spaces included. After a change to the host keys, the text
  // printed on failure can be pasted into the README.
  EXPECT_NE(readme.str().find(hosts::HostKeysMarkdown()), std::string::npos)
      << "README.md's host key table should read:\n"
      << hosts::HostKeysMarkdown();
  const std::string help = hosts::HostKeysHelp();
  // The first string also fixes the padding between the key column and its description.
  for (const char* line : {"  Pause, Ctrl+P          pause and resume", "  Alt+F4  "}) {
    EXPECT_NE(help.find(line), std::string::npos) << help;
  }
  // Walks the help line by line. The end is the position of the newline, so end - start is the
  // length without it, and a line of exactly 80 passes.
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

}  // namespace
