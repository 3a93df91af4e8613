// The window player. SDL's main thread handles events and draws; the machine runs on a second
// thread on the real clock and hands each new picture over through the FrameSlot, which wakes the
// main thread with an SDL event. The main thread sleeps in SDL_WaitEventTimeout between events
// (waking at least every 100 ms to see Ctrl-C), so a still picture uses next to no CPU.
#include "hosts/window/Window.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "control/DemoSequence.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/cli/Settings.h"
#include "hosts/cli/ShowMapStore.h"
#include "hosts/common/RunUpWatch.h"
#include "hosts/posix/ProcStat.h"
#include "hosts/posix/StopSignals.h"
#include "hosts/window/AudioOut.h"
#include "hosts/window/ControlBar.h"
#include "hosts/window/FrameSlot.h"
#include "hosts/window/Osd.h"
#include "hosts/window/Player.h"
#include "hosts/window/Screen.h"
#include "hosts/window/WindowInput.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

constexpr uint32_t kWakeCheckMs = 100;
constexpr uint32_t kMessageFrameMs = 15;   // while a message fades
constexpr uint32_t kSoundWaitCheckMs = 1;  // while a picture waits for its sound (some 60-90 ms)

// SDL's video and events for the window, SDL_Quit when it is done.
class SdlVideo {
 public:
  ~SdlVideo() {
    if (started_) SDL_Quit();
  }

  // False (and one line on standard error) when there is no display to show a window on.
  bool Start() {
    // Nothing names a display: said at once, before SDL's own probes print lines of theirs.
    const auto named = [](const char* name) {
      const char* value = std::getenv(name);
      return value != nullptr && *value != '\0';
    };
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY") && !named("SDL_VIDEODRIVER")) {
      Complain(
          "no display: use --headless to record instead (neither DISPLAY nor "
          "WAYLAND_DISPLAY is set)");
      return false;
    }
    // Ctrl-C and SIGTERM are ours: they end the presentation as a key would.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // One close of the window is one request; SDL would add a quit event of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      Complain(std::string("no display: use --headless to record instead (") + SDL_GetError() +
               ")");
      return false;
    }
    started_ = true;
    // SDL falls back to drivers that show nothing when there is no display; those count only when
    // asked for by name (SDL_VIDEODRIVER=dummy, for trying the window code without a display).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!asked && (driver == "offscreen" || driver == "dummy")) {
      Complain("no display: use --headless to record instead (no window system found)");
      return false;
    }
    return true;
  }

 private:
  bool started_ = false;
};

// libasound's own error lines (SDL's probe writes eight on a machine without a sound card) would
// come before our messages; our message says what failed.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The audio device as --sound asks: none for off; for auto, none when no device opens; for on, a
// device or a failure (`failed`).
std::unique_ptr<AudioOut> OpenAudio(const Options& options, bool& failed) {
  failed = false;
  if (options.sound == SoundMode::kOff) return nullptr;
  auto audio = std::make_unique<AudioOut>();
  std::string error;
  snd_lib_error_set_handler(&QuietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && audio->Open(error)) return audio;
  if (error.empty()) error = SDL_GetError();
  if (options.sound == SoundMode::kOn) {
    Complain("cannot open an audio device (" + error + "); use --sound off to play silently");
    failed = true;
  } else {
    Complain("no audio device (" + error + "): the music plays silently");
  }
  return nullptr;
}

// Events of our own, rung from the machine thread.
struct WakeEvents {
  Uint32 refresh = SDL_RegisterEvents(2);
  Uint32 done = refresh + 1;  // code: the run's number

  static void Push(Uint32 type, int32_t code = 0) {
    SDL_Event event = {};
    event.type = type;
    event.user.code = code;
    SDL_PushEvent(&event);
  }
};

// Keeps the settings file in step with what the window plays with: written whenever the volume,
// mute or full screen change (and at the start, when the command line gave other values than the
// file holds). A file that cannot be written is told once and then left alone.
class SettingsKeeper {
 public:
  SettingsKeeper(const Options& options, Screen& screen, AudioOut* audio)
      : options_(options), screen_(screen), audio_(audio) {
    if (!options.settings_file) return;
    std::ifstream in(*options.settings_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str() == SettingsText(SettingsOf(options))) written_ = SettingsOf(options);
  }

  void Check() {
    if (!options_.settings_file || failed_) return;
    WindowSettings now = SettingsOf(options_);
    if (audio_ != nullptr) {
      now.volume = audio_->feed().Gain();
      now.mute = audio_->feed().Muted();
    }
    now.fullscreen = screen_.Fullscreen();
    if (written_ && *written_ == now) return;
    std::string error;
    if (!WriteSettings(*options_.settings_file, SettingsText(now), error)) {
      Complain(error + " (the settings are not kept)");
      failed_ = true;
      return;
    }
    written_ = now;
  }

 private:
  const Options& options_;
  Screen& screen_;
  AudioOut* audio_;
  std::optional<WindowSettings> written_;
  bool failed_ = false;
};

// The control bar in the window: the mouse's part (moves show it, clicks and drags work its
// controls, the wheel over the volume steps it) and its picture handed to the screen.
class BarInWindow {
 public:
  BarInWindow(const ShowMap& map, Screen& screen, WindowInput& keys, Player& player,
              AudioOut* audio)
      : bar_(map), screen_(screen), keys_(keys), player_(player), audio_(audio) {}

  // True when the event was the mouse's.
  bool OnEvent(const SDL_Event& event) {
    const auto now = ControlBar::Clock::now();
    switch (event.type) {
      case SDL_MOUSEMOTION: {
        bar_.Poke(now);
        int x = 0, y = 0;
        Drawn(event.motion.x, event.motion.y, x, y);
        bar_.Hover(ControlBar::Hit(layout_, x, y) != ControlBar::Control::kNone);
        if (bar_.Dragging()) bar_.Drag(bar_.SeekTime(layout_, x));
        return true;
      }
      case SDL_MOUSEBUTTONDOWN: {
        if (event.button.button != SDL_BUTTON_LEFT) return true;
        int x = 0, y = 0;
        Drawn(event.button.x, event.button.y, x, y);
        const bool was_visible = bar_.Visible(now);
        bar_.Poke(now);
        const ControlBar::Control hit =
            was_visible ? ControlBar::Hit(layout_, x, y) : ControlBar::Control::kNone;
        // After the show a click elsewhere closes the window; during it a click only shows the
        // bar.
        if (hit == ControlBar::Control::kNone && keys_.ClosingText()) keys_.OnClick();
        Act(hit, x);
        return true;
      }
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && bar_.Dragging()) {
          int x = 0, y = 0;
          Drawn(event.button.x, event.button.y, x, y);
          bar_.EndDrag();
          keys_.SeekTo(bar_.SeekTime(layout_, x));
        }
        return true;
      case SDL_MOUSEWHEEL: {
        bar_.Poke(now);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        Drawn(x, y, x, y);
        if (ControlBar::Hit(layout_, x, y) == ControlBar::Control::kVolume && event.wheel.y != 0) {
          keys_.Act(event.wheel.y > 0 ? HostAction::kVolumeUp : HostAction::kVolumeDown);
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Hands the screen the bar as it is now (or takes it away); true when that changes what the
  // window shows.
  bool Update(bool live) {
    const int w = screen_.DrawnWidth();
    const int h = screen_.DrawnHeight();
    const bool visible = live && w > 0 && h > 0 && bar_.Visible(ControlBar::Clock::now());
    if (!visible) {
      if (!shown_) return false;
      shown_ = false;
      screen_.SetOverlay(nullptr, 0, 0, 0);
      if (screen_.Fullscreen()) SDL_ShowCursor(SDL_DISABLE);
      return true;
    }
    layout_ = ControlBar::LayOut(w, h);
    ControlBar::State state;
    state.time_ns = player_.Time() / 100'000'000 * 100'000'000;  // the knob moves in tenths
    state.paused = player_.Paused();
    state.sound = audio_ != nullptr;
    state.muted = audio_ != nullptr && audio_->feed().Muted();
    state.volume = audio_ != nullptr ? audio_->feed().Gain() : 0;
    state.fullscreen = screen_.Fullscreen();
    const std::string key =
        std::to_string(w) + "x" + std::to_string(h) + (bar_.Dragging() ? "d" : "");
    if (shown_ && state == state_ && key == key_ && !bar_.Dragging()) return false;
    state_ = state;
    key_ = key;
    image_ = bar_.Draw(layout_, state);
    screen_.SetOverlay(&image_, layout_.bar.x, layout_.bar.y, ++version_);
    if (!shown_) SDL_ShowCursor(SDL_ENABLE);
    shown_ = true;
    return true;
  }

  // How long the loop may sleep before the bar must go.
  uint32_t WaitMs(uint32_t longest) const {
    if (!shown_) return longest;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        bar_.HidesAt() - ControlBar::Clock::now());
    return static_cast<uint32_t>(std::clamp<int64_t>(left.count() + 1, 1, longest));
  }

  const ControlBar& bar() const { return bar_; }

 private:
  // Window coordinates to the drawn area's pixels (they differ on displays of high density).
  void Drawn(int wx, int wy, int& x, int& y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(screen_.window(), &ww, &wh);
    const int dw = screen_.DrawnWidth(), dh = screen_.DrawnHeight();
    x = ww > 0 && dw > 0 ? wx * dw / ww : wx;
    y = wh > 0 && dh > 0 ? wy * dh / wh : wy;
  }

  void Act(ControlBar::Control hit, int x) {
    switch (hit) {
      case ControlBar::Control::kPlayPause:
        keys_.Act(HostAction::kPause);
        break;
      case ControlBar::Control::kStep:
        keys_.Act(HostAction::kStep);
        break;
      case ControlBar::Control::kSeek:
        bar_.Drag(bar_.SeekTime(layout_, x));
        break;
      case ControlBar::Control::kVolume:
        keys_.Act(HostAction::kMute);
        break;
      case ControlBar::Control::kFullscreen:
        keys_.Act(HostAction::kFullscreen);
        break;
      case ControlBar::Control::kHelp:
        keys_.ShowHelp();
        break;
      case ControlBar::Control::kNone:
      case ControlBar::Control::kBar:
        break;
    }
  }

  ControlBar bar_;
  Screen& screen_;
  WindowInput& keys_;
  Player& player_;
  AudioOut* audio_;
  ControlBar::Layout layout_;
  ControlBar::State state_;
  std::string key_;
  OsdImage image_;
  uint64_t version_ = 0;
  bool shown_ = false;
};

// The main thread's loop: events, stop signals and drawing, until the window is to close. After
// the show the closing text stays until a key or a click (or at once with --exit-at-end, or when
// the show was ended by a close request).
void ShowUntilClosed(const Options& options, const ShowMap& map, Player& player, Screen& screen,
                     AudioOut* audio, WindowWatcher* watcher) {
  FrameCopy shown;
  Osd osd(!options.no_osd);
  WindowInput keys(player, screen, audio, osd, shown);
  SettingsKeeper settings(options, screen, audio);
  keys.SetScreenshotDir(options.screenshot_dir);
  BarInWindow bar(map, screen, keys, player, audio);
  int handled_signals = 0;
  bool redraw = true;
  bool first_shown = false;
  bool audio_lost = false;
  uint32_t live_run = 0;
  bool closing_told = false;
  std::string shown_title = "quorvint";
  while (!keys.Quit()) {
    NoteProgress();
    const bool message_changing = osd.Changing(Osd::Clock::now());
    // A picture waiting for its sound to be heard is looked at again soon.
    const bool awaiting =
        audio != nullptr &&
        audio->feed().AwaitingSound(machine::HostSteadyNs(), player.slot().NewestTime());
    SDL_Event event;
    const uint32_t wait_ms = awaiting           ? kSoundWaitCheckMs
                             : message_changing ? kMessageFrameMs
                                                : bar.WaitMs(kWakeCheckMs);
    bool got = SDL_WaitEventTimeout(&event, wait_ms) != 0;
    for (; got; got = SDL_PollEvent(&event) != 0) {
      if (bar.OnEvent(event)) continue;
      switch (event.type) {
        case SDL_QUIT:
          keys.RequestClose(kFailureExit);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          keys.OnKey(event.key);
          break;
        case SDL_AUDIODEVICEREMOVED:
          // The device stops taking frames; the feed then counts the frames it cannot hold as
          // heard, so the song and the scenes go on at the card's timing, silently.
          if (audio && !audio_lost && !event.adevice.iscapture &&
              event.adevice.which == audio->DeviceId()) {
            audio_lost = true;
            Complain("the audio device went away: the show goes on without sound");
          }
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            keys.OnFocus(true);
          } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            keys.OnFocus(false);
          } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            keys.RequestClose(kFailureExit);
          } else {
            screen.WindowChanged();  // exposed, resized, moved to another display...
            redraw = true;
          }
          break;
        default:
          break;
      }
    }
    for (; handled_signals < StopRequests(); ++handled_signals) keys.RequestClose(kSignalExit);
    if (options.loop && player.Shown() && !player.Done() && !keys.Closing() &&
        player.FinaleEnd() != 0 && player.Time() >= player.FinaleEnd()) {
      player.Start(When{});
      osd.Show("from the start");
    }
    settings.Check();
    if (player.Done()) {
      if (keys.Closing() || options.exit_at_end || !player.Shown()) break;
      keys.SetClosingText(true);
    }
    if (player.Shown() && player.Run() != live_run) {
      // A run has gone live. Its first picture is drawn even when the slot takes it for the one
      // before (a seek to where the last one landed).
      live_run = player.Run();
      redraw = true;
      if (player.GaveUp() && player.Scene() == kSceneCount) {
        Complain("the starting point is not in the show: it goes on from the last scene");
        osd.Show("not in the show: the last scene");
      } else if (player.GaveUp()) {
        // The song never got there, nor to the last scene (one that loops early).
        Complain("the starting point is not in the show: the song did not get there in " +
                 std::to_string(kRunUpLimitNs / 60'000'000'000ull) +
                 " minutes; it goes on from there");
        osd.Show("not in the show: from here");
      }
      if (options.verbose) {
        char line[96];
        std::snprintf(line, sizeof line, "start: shown from %.3f s of the show, reached in %.3f s",
                      player.Time() / 1e9, player.RunUpSeconds());
        Complain(line);
      }
    }
    if (bar.Update(player.Shown())) redraw = true;
    // The closing text says, in the window's own layer, how to go on from it.
    if (keys.ClosingText() != closing_told) {
      closing_told = keys.ClosingText();
      const std::string hint =
          closing_told ? "a key or a click closes the window\nCtrl+Home: the show again" : "";
      if (closing_told) osd.Show(hint);
      osd.Keep(hint);
    }
    // The title tells the scene, the pause and the sound.
    std::string title = "quorvint";
    if (player.Shown() && !keys.ClosingText() && player.Scene() > 0) {
      title += " - scene " + std::to_string(player.Scene()) + " of " + std::to_string(kSceneCount);
    }
    if (player.Paused()) {
      title += " - paused";
      if (player.Shown() && !keys.ClosingText()) title += " at " + ExactClockText(player.Time());
    }
    if (audio != nullptr && audio->feed().Muted()) title += " - muted";
    if (audio != nullptr && !audio->feed().Muted() && audio->feed().Gain() != 100) {
      title += " - volume " + std::to_string(audio->feed().Gain()) + " %";
    }
    if (title != shown_title) {
      shown_title = title;
      SDL_SetWindowTitle(screen.window(), title.c_str());
    }
    if (const std::string told = keys.StepMessage(player.Time()); !told.empty()) osd.Show(told);
    // The music's first picture waits until its sound is heard (AudioFeed::AwaitingSound).
    const bool newer =
        !(audio != nullptr &&
          audio->feed().AwaitingSound(machine::HostSteadyNs(), player.slot().NewestTime())) &&
        player.slot().TakeIfNewer(shown);
    // A message a key has just shown is drawn now, not at the next wake-up.
    const bool draw = newer || redraw || osd.Changing(Osd::Clock::now());
    const Osd::Now message = osd.At(Osd::Clock::now());
    if (draw) {
      screen.Draw(shown, message);
      redraw = false;
      if (options.verbose && newer && !first_shown) {
        first_shown = true;
        if (const std::optional<double> ms = MsSinceProgramStart()) {
          Complain("window: first picture shown " + std::to_string(std::lround(*ms)) +
                   " ms after the program started");
        }
      }
    }
    if (watcher != nullptr) {
      watcher->Look({screen.window(), &shown, draw, player.Run(), player.Shown(), player.Paused(),
                     keys.ClosingText(), player.Scene(), player.Time(), message.text});
    }
  }
}

}  // namespace

int RunWindow(const Options& options, WindowWatcher* watcher) {
  SdlVideo video;
  if (!video.Start()) return kNoDisplayExit;
  const DataDirChoice data = PrepareDataDir(options);
  if (!CheckShowData(data)) return kFailureExit;

  std::string error;
  const std::unique_ptr<Screen> screen = OpenScreen(options, error);
  if (!screen) {
    Complain("no display: use --headless to record instead (cannot open a window: " + error + ")");
    return kNoDisplayExit;
  }
  if (options.verbose) Complain(std::string("window: ") + screen->Description());

  bool audio_failed = false;
  const std::unique_ptr<AudioOut> audio = OpenAudio(options, audio_failed);
  if (audio_failed) return kFailureExit;
  if (audio) {
    audio->feed().SetGain(options.window_volume);
    audio->feed().SetMuted(options.mute);
  }
  const std::string device_note =
      audio ? ", device buffer " + std::to_string(audio->BufferFrames()) + " frames" : "";
  const machine::MachineConfig config =
      MachineSetup(options, machine::ClockKind::kVirtual, data, audio != nullptr, device_note);

  // Where the scenes start and how long the show is, for the control bar: kept beside the data or
  // in the user's cache (not with --no-config), else an unseen run first, since the presentation
  // allows one machine at a time.
  // Stop requests count from here, so one during the survey ends it and then the show.
  InstallStopSignals();
  const auto survey_start = std::chrono::steady_clock::now();
  const FoundMap found =
      FindOrSurveyShowMap(config, options.no_config ? std::nullopt : ShowMapCachePath(),
                          &LoadProgram, &DemoMain, [] { return StopRequests() > 0; });
  const ShowMap& map = found.map;
  if (options.verbose) {
    char line[160];
    std::snprintf(
        line, sizeof line, "control bar: the show is %s long, from %s in %.3f s",
        ClockText(map.end_ns).c_str(), MapOriginText(found.origin),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - survey_start).count());
    Complain(line);
  }
  const WakeEvents events;
  int exit_code = 0;
  {
    Player player(
        options, config, audio.get(), [type = events.refresh] { WakeEvents::Push(type); },
        [type = events.done](uint32_t run) { WakeEvents::Push(type, static_cast<int32_t>(run)); });
    player.KnowShowMap(map);
    player.Start(options.start_at.value_or(When{}));
    ShowUntilClosed(options, map, player, *screen, audio.get(), watcher);
    if (player.Done()) exit_code = player.ExitCode();
  }
  if (options.verbose && audio) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.4f", audio->feed().Ratio());
    Complain("sound: " + std::to_string(audio->feed().Underruns()) + " underruns, " +
             std::to_string(audio->feed().FramesDropped()) + " frames dropped, played at " + ratio +
             " of the card's rate");
    // The song position, and so every scene's change, follows the sound as the device plays
    // it: the picture waits for the sound by this much after the card made it.
    const double ring_ms = audio->feed().SmoothedFillFrames() * 1000 / machine::kAudioRate;
    const double buffer_ms = audio->BufferFrames() * 1000.0 / machine::kAudioRate;
    char offset[200];
    std::snprintf(offset, sizeof offset,
                  "picture and sound: the song moves on as its sound is heard, %.0f ms after the "
                  "card makes it (%.0f ms in the ring, %.0f ms in the device's buffer; SDL tells "
                  "no more of the device's own latency)",
                  ring_ms + buffer_ms, ring_ms, buffer_ms);
    Complain(offset);
  }
  return exit_code;
}

}  // namespace hosts
