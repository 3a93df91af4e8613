// The window player. SDL's main thread handles events and draws; the machine runs on a second
// thread on the real clock and hands each new picture over through the FrameSlot, which wakes the
// main thread with an SDL event. The main thread sleeps in SDL_WaitEventTimeout between events
// (waking at least every 100 ms to see Ctrl-C), so a still picture uses next to no CPU.
#include "hosts/window/Window.h"

#include <SDL.h>
#include <pthread.h>

#include <atomic>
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
#include "hosts/common/RunUpWatch.h"
#include "hosts/posix/ProcessAge.h"
#include "hosts/posix/StopSignals.h"
#include "hosts/window/AudioOut.h"
#include "hosts/window/FrameSlot.h"
#include "hosts/window/KeySession.h"
#include "hosts/window/Osd.h"
#include "hosts/window/Player.h"
#include "hosts/window/Screen.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

constexpr uint32_t kWakeCheckMs = 100;
constexpr uint32_t kMessageFrameMs = 15;  // while a message fades

// SDL's video and events for the window, SDL_Quit when it is done.
class SdlVideo {
 public:
  ~SdlVideo() {
    if (started_) SDL_Quit();
  }

  // False (and one line on standard error) when there is no display to show a window on.
  bool Start() {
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

// The audio device as --sound asks: none for off; for auto, none when no device opens; for on, a
// device or a failure (`failed`).
std::unique_ptr<AudioOut> OpenAudio(const Options& options, bool& failed) {
  failed = false;
  if (options.sound == SoundMode::kOff) return nullptr;
  auto audio = std::make_unique<AudioOut>();
  std::string error;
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

// The main thread's loop: events, stop signals and drawing, until the window is to close. After
// the show the closing text stays until a key or a click (or at once with --exit-at-end, or when
// the show was ended by a close request).
void ShowUntilClosed(const Options& options, Player& player, Screen& screen, AudioOut* audio,
                     WindowWatcher* watcher) {
  FrameCopy shown;
  Osd osd(!options.no_osd);
  KeySession keys(player, screen, audio, osd, shown);
  SettingsKeeper settings(options, screen, audio);
  keys.SetScreenshotDir(options.screenshot_dir);
  InstallStopSignals();
  int handled_signals = 0;
  bool redraw = true;
  bool first_shown = false;
  bool audio_lost = false;
  uint32_t live_run = 0;
  while (!keys.Quit()) {
    NoteProgress();
    const bool message_changing = osd.Changing(Osd::Clock::now());
    SDL_Event event;
    bool got = SDL_WaitEventTimeout(&event, message_changing ? kMessageFrameMs : kWakeCheckMs) != 0;
    for (; got; got = SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          keys.RequestClose(kStartupFailureExit);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          keys.OnKey(event.key);
          break;
        case SDL_MOUSEBUTTONDOWN:
          keys.OnClick();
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
            keys.RequestClose(kStartupFailureExit);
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
    const bool newer = player.slot().TakeIfNewer(shown);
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
  if (!CheckShowData(data)) return kStartupFailureExit;

  std::string error;
  const std::unique_ptr<Screen> screen = OpenScreen(options, error);
  if (!screen) {
    Complain("no display: use --headless to record instead (cannot open a window: " + error + ")");
    return kNoDisplayExit;
  }
  if (options.verbose) Complain(std::string("window: ") + screen->Description());

  bool audio_failed = false;
  const std::unique_ptr<AudioOut> audio = OpenAudio(options, audio_failed);
  if (audio_failed) return kStartupFailureExit;
  if (audio) {
    audio->feed().SetGain(options.window_volume);
    audio->feed().SetMuted(options.mute);
  }
  const std::string device_note =
      audio ? ", device buffer " + std::to_string(audio->BufferFrames()) + " frames" : "";
  const machine::MachineConfig config =
      MachineSetup(options, machine::ClockKind::kVirtual, data, audio != nullptr, device_note);

  const WakeEvents events;
  int exit_code = 0;
  {
    Player player(
        options, config, audio.get(), [type = events.refresh] { WakeEvents::Push(type); },
        [type = events.done](uint32_t run) { WakeEvents::Push(type, static_cast<int32_t>(run)); });
    player.Start(options.start_at.value_or(When{}));
    ShowUntilClosed(options, player, *screen, audio.get(), watcher);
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
