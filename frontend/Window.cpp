// The window front end. SDL's main thread handles events and draws; the machine runs on a second
// thread on the real clock and hands each new picture over through the FrameSlot, which wakes the
// main thread with an SDL event. The main thread sleeps in SDL_WaitEventTimeout between events
// (waking at least every 100 ms to see Ctrl-C), so a still picture uses next to no CPU.
#include "frontend/Window.h"

#include <SDL.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "control/DemoSequence.h"
#include "frontend/AudioOut.h"
#include "frontend/FrameSlot.h"
#include "frontend/KeySession.h"
#include "frontend/ProcessAge.h"
#include "frontend/RunSetup.h"
#include "frontend/Screen.h"
#include "frontend/StopSignals.h"
#include "machine/Machine.h"

namespace frontend {
namespace {

constexpr uint32_t kWakeCheckMs = 100;

// SDL's video and events for the front end, SDL_Quit when it is done.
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
  Uint32 done = refresh + 1;

  static void Push(Uint32 type) {
    SDL_Event event = {};
    event.type = type;
    SDL_PushEvent(&event);
  }
};

// The machine on its own thread, from construction to the program's return to DOS.
class MachineThread {
 public:
  MachineThread(const machine::MachineConfig& config, AudioOut* audio, const WakeEvents& events)
      : machine_(config), slot_([type = events.refresh] { WakeEvents::Push(type); }) {
    machine_.SetDisplaySink(&slot_);
    if (audio != nullptr) machine_.SetAudioSink(audio);
    machine_.SetConsoleSink(&console_);
    thread_ = std::thread([this, type = events.done] {
#if defined(__linux__)
      pthread_setname_np(pthread_self(), "machine");  // named for top and /proc
#endif
      exit_code_ = machine_.Run(&LoadProgram, &DemoMain);
      done_ = true;
      WakeEvents::Push(type);
    });
  }
  ~MachineThread() { thread_.join(); }

  machine::Machine& machine() { return machine_; }
  FrameSlot& slot() { return slot_; }
  bool Done() const { return done_; }
  // After Done.
  int ExitCode() const { return exit_code_; }

 private:
  machine::Machine machine_;
  FrameSlot slot_;
  StdoutConsole console_;
  std::atomic<bool> done_{false};
  int exit_code_ = 0;
  std::thread thread_;
};

// The main thread's loop until the program has returned to DOS: events, stop signals, drawing.
void ShowUntilDone(const Options& options, MachineThread& run, Screen& screen, AudioOut* audio) {
  FrameCopy shown;
  KeySession keys(run.machine(), screen, audio, shown);
  InstallStopSignals();
  int handled_signals = 0;
  bool redraw = true;
  bool first_shown = false;
  bool audio_lost = false;
  while (!run.Done()) {
    SDL_Event event;
    bool got = SDL_WaitEventTimeout(&event, kWakeCheckMs) != 0;
    for (; got; got = SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          keys.RequestClose(kStartupFailureExit);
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
    if (run.slot().TakeIfNewer(shown) || redraw) {
      screen.Draw(shown);
      redraw = false;
      if (options.verbose && !first_shown) {
        first_shown = true;
        if (const std::optional<double> ms = MsSinceProgramStart()) {
          Complain("window: first picture shown " + std::to_string(std::lround(*ms)) +
                   " ms after the program started");
        }
      }
    }
  }
}

}  // namespace

int RunWindow(const Options& options) {
  SdlVideo video;
  if (!video.Start()) return kStartupFailureExit;
  const DataDirChoice data = PrepareDataDir(options);
  if (!CheckShowData(data)) return kStartupFailureExit;

  std::string error;
  const std::unique_ptr<Screen> screen = OpenScreen(options, error);
  if (!screen) {
    Complain("no display: use --headless to record instead (cannot open a window: " + error + ")");
    return kStartupFailureExit;
  }
  if (options.verbose) Complain(std::string("window: ") + screen->Description());

  bool audio_failed = false;
  const std::unique_ptr<AudioOut> audio = OpenAudio(options, audio_failed);
  if (audio_failed) return kStartupFailureExit;
  const std::string device_note =
      audio ? ", device buffer " + std::to_string(audio->BufferFrames()) + " frames" : "";
  const machine::MachineConfig config =
      MachineSetup(options, machine::ClockKind::kReal, data, audio != nullptr, device_note);

  const WakeEvents events;
  int exit_code = 0;
  {
    MachineThread run(config, audio.get(), events);
    ShowUntilDone(options, run, *screen, audio.get());
    exit_code = run.ExitCode();
  }
  if (options.verbose && audio) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.4f", audio->feed().Ratio());
    Complain("sound: " + std::to_string(audio->feed().Underruns()) + " underruns, " +
             std::to_string(audio->feed().FramesDropped()) + " frames dropped, played at " + ratio +
             " of the card's rate");
  }
  return exit_code;
}

}  // namespace frontend
