// The window driven as a viewer would, under SDL's offscreen video driver and dummy audio, with
// keys pushed into SDL's event queue: seeks made while paused land on the refresh that a run from
// the start shows (compared by hash with a run of the machine on the virtual clock), the pause
// holds that picture, a message is drawn over the window's picture but never into a screenshot,
// the closing text stays after the show until a key, integer scaling keeps 4:3, a starting
// point the show never reaches ends in the last scene, and a key or a close request during a
// run-up ends the show where the run-up is, with the closing text. Each step waits for what the
// window shows; nothing is decided by how long anything takes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/DemoSequence.h"
#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/cli/Settings.h"
#include "hosts/common/ShowMap.h"
#include "hosts/window/AudioOut.h"
#include "hosts/window/ControlBar.h"
#include "hosts/window/Player.h"
#include "hosts/window/Window.h"
#include "machine/Machine.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"
#include "tests/support/TestSongs.h"
#include "tools/art/PngIo.h"

namespace {

using hosts::FrameCopy;
using hosts::WindowWatcher;
using Clock = std::chrono::steady_clock;

uint64_t Fnv(const uint8_t* bytes, size_t size, uint64_t hash = 14695981039346656037ull) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// What a refresh shows: mode, border, DAC and the screen or the text page.
uint64_t PictureHash(uint8_t mode, uint8_t border, const uint8_t* dac, const uint8_t* screen,
                     const uint8_t* text) {
  const uint8_t head[2] = {mode, border};
  uint64_t hash = Fnv(head, 2);
  hash = Fnv(dac, 768, hash);
  return mode == 0x13 ? Fnv(screen, 64000, hash) : Fnv(text, 4000, hash);
}

uint64_t PictureHash(const FrameCopy& f) {
  return PictureHash(f.mode, f.border, f.dac.data(), f.screen.data(), f.text.data());
}

// The control bar is drawn over a 960x720 window: its pixel at (x, y), on the track, is not black.
bool BarDrawnAt(const WindowWatcher::Seen& s, int x, int y) {
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (surface == nullptr || surface->w != 960 || surface->h != 720) return false;
  const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                      y * surface->pitch);
  return (row[x] & 0xFFFFFF) != 0;
}

hosts::Options WindowOptions(const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {"--data-dir", testsupport::BuiltDataDir().string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const hosts::CommandLine line = hosts::ParseCommandLine(arguments);
  EXPECT_TRUE(line.ok()) << line.error;
  return line.options;
}

// Every refresh of a run from the start with no key, as the machine hands them over on the
// virtual clock, configured as the window configures it: time, scene, picture hash and the
// card's frames played by then.
struct Reference {
  struct Line {
    machine::TimeNs time_ns;
    int scene;
    uint64_t hash;
    uint64_t frames;
  };
  std::vector<Line> lines;

  explicit Reference(const hosts::Options& options, machine::TimeNs until_ns) {
    const hosts::DataDirChoice data = hosts::ResolveDataDir(options.data_dir);
    machine::MachineConfig config =
        hosts::MachineSetup(options, machine::ClockKind::kVirtual, data, true);
    machine::Machine m(config);
    struct Sink final : machine::DisplaySink, machine::AudioSink {
      machine::Machine* m;
      Reference* ref;
      machine::TimeNs until_ns;
      uint64_t frames = 0;
      void OnRefresh(const machine::Refresh& r) override {
        const volatile uint8_t* scene = m->Symbol("Scene");
        ref->lines.push_back({r.time_ns, scene ? *scene : 0,
                              PictureHash(r.mode, r.border, r.dac, r.screen, r.text), frames});
        if (r.time_ns >= until_ns) m->Abort(0);
      }
      void OnAudio(machine::TimeNs, const int16_t*, uint32_t count) override { frames += count; }
    } sink;
    sink.m = &m;
    sink.ref = this;
    sink.until_ns = until_ns;
    struct Quiet final : machine::TextSink {
      void Write(const char*, size_t) override {}
    } quiet;
    m.SetDisplaySink(&sink);
    m.SetAudioSink(&sink);
    m.SetConsoleSink(&quiet);
    m.Run(&LoadProgram, &DemoMain);
  }

  const Line* At(machine::TimeNs time_ns) const {
    for (const Line& line : lines) {
      if (line.time_ns == time_ns) return &line;
    }
    return nullptr;
  }
  const Line* FirstOfScene(int scene) const {
    for (const Line& line : lines) {
      if (line.scene == scene) return &line;
    }
    return nullptr;
  }
};

void PushKey(SDL_Scancode sc, uint16_t mod = KMOD_NONE) {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event event = {};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = sc;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
  }
}

void PushClick() {
  SDL_Event event = {};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&event);
}

// A script of steps, each a condition on what the window shows and what to do once it holds.
// A step that is not met within 90 s (a loaded host runs the run-ups slowly) fails the test and
// closes the window.
class Script final : public WindowWatcher {
 public:
  struct Step {
    std::string what;
    std::function<bool(const Seen&)> done;  // true: go on to the next step
  };
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void Look(const Seen& seen) override {
    if (next_ >= steps_.size() || failed_) return;
    if (next_ != started_for_) {
      started_for_ = next_;
      step_start_ = Clock::now();
    }
    if (steps_[next_].done(seen)) {
      ++next_;
    } else if (Clock::now() - step_start_ > std::chrono::seconds(90)) {
      ADD_FAILURE() << "never happened: " << steps_[next_].what;
      failed_ = true;
      SDL_Event quit = {};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      SDL_PushEvent(&quit);
    }
  }
  bool Finished() const { return next_ == steps_.size(); }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  size_t started_for_ = SIZE_MAX;
  Clock::time_point step_start_;
  bool failed_ = false;
};

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("ULTRASND");
    // A show map the window surveys is kept here, not in the user's cache.
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  }
  testsupport::TempDir cache;
};

// Pauses, then seeks while paused (next scene, the start of this one, the show's start): each
// seek holds the refresh it lands on, which is the first refresh of the scene in a run from the
// start; the pause holds it for a second of draws; resumed, the show moves on.
TEST_F(WindowTest, SeeksWhilePausedLandOnTheRefreshARunFromTheStartShows) {
  const hosts::Options options = WindowOptions({"--start-at", "scene:2"});
  const Reference reference(options, 70'000'000'000ull);
  for (int scene = 1; scene <= 4; ++scene) {
    ASSERT_NE(reference.FirstOfScene(scene), nullptr) << scene;
  }
  uint32_t run = 0;
  uint64_t held = 0;
  Clock::time_point held_since;
  // Waits for the run after `run` to land paused, on the first refresh of `scene`.
  const auto lands_on = [&](int scene) {
    return [&, scene](const WindowWatcher::Seen& s) {
      if (s.run <= run || !s.live || !s.paused || !s.drawn) return false;
      const Reference::Line* expected = reference.FirstOfScene(scene);
      if (s.time_ns != expected->time_ns || PictureHash(*s.frame) != expected->hash) return false;
      run = s.run;
      EXPECT_EQ(s.scene, scene);
      return true;
    };
  };
  // Then presses Ctrl and `key`.
  const auto lands_then = [&](int scene, SDL_Scancode key) {
    return [&, scene, key](const WindowWatcher::Seen& s) {
      if (!lands_on(scene)(s)) return false;
      PushKey(key, KMOD_LCTRL);
      return true;
    };
  };
  Script script({
      {"the show starts at scene 2",
       [&](const auto& s) {
         if (!s.live || !s.drawn) return false;
         run = s.run;
         EXPECT_EQ(s.scene, 2);
         EXPECT_GE(s.time_ns, reference.FirstOfScene(2)->time_ns);
         PushKey(SDL_SCANCODE_PAUSE);
         return true;
       }},
      {"paused",
       [&](const auto& s) {
         if (!s.paused) return false;
         PushKey(SDL_SCANCODE_RIGHT, KMOD_LCTRL);
         return true;
       }},
      {"Ctrl+Right lands on scene 3", lands_on(3)},
      {"the pause holds the picture for a second",
       [&](const auto& s) {
         if (held == 0) {
           held = PictureHash(*s.frame);
           held_since = Clock::now();
         }
         EXPECT_EQ(PictureHash(*s.frame), held);
         if (Clock::now() - held_since < std::chrono::seconds(1)) return false;
         PushKey(SDL_SCANCODE_RIGHT, KMOD_LCTRL);
         return true;
       }},
      {"Ctrl+Right again lands on scene 4", lands_then(4, SDL_SCANCODE_LEFT)},
      {"Ctrl+Left lands on the start of scene 4", lands_then(4, SDL_SCANCODE_LEFT)},
      {"Ctrl+Left again within a second lands on scene 3", lands_then(3, SDL_SCANCODE_HOME)},
      {"Ctrl+Home lands on the show's first refresh",
       [&](const auto& s) {
         if (s.run <= run || !s.live || !s.paused || !s.drawn) return false;
         if (s.time_ns != 0 || PictureHash(*s.frame) != reference.lines[0].hash) return false;
         held = PictureHash(*s.frame);
         PushKey(SDL_SCANCODE_P, KMOD_LCTRL);
         return true;
       }},
      {"resumed, the show moves on",
       [&](const auto& s) {
         if (s.paused || PictureHash(*s.frame) == held || s.time_ns < 500'000'000) return false;
         PushKey(SDL_SCANCODE_F4, KMOD_LALT);
         return true;
       }},
  });
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_TRUE(script.Finished());
}

// A key of the show while paused plays on, so that the show takes it at once and ends, with its
// closing text, as it would unpaused.
TEST_F(WindowTest, AKeyOfTheShowWhilePausedEndsTheShow) {
  const hosts::Options options = WindowOptions({"--start-at", "scene:2"});
  Script script({
      {"the show starts at scene 2",
       [&](const auto& s) {
         if (!s.live || !s.drawn) return false;
         PushKey(SDL_SCANCODE_PAUSE);
         return true;
       }},
      {"paused",
       [&](const auto& s) {
         if (!s.paused) return false;
         PushKey(SDL_SCANCODE_ESCAPE);
         return true;
       }},
      {"the closing text",
       [&](const auto& s) {
         if (!s.closing_text) return false;
         EXPECT_FALSE(s.paused);
         PushClick();
         return true;
       }},
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(testsupport::ClosingText()),
            std::string::npos);
  EXPECT_TRUE(script.Finished());
}

// The finale with a message over it: the window's pixels under the message are not the
// picture's, a screenshot taken meanwhile is the picture alone; a key ends the show and the
// closing text stays in the window until another key.
TEST_F(WindowTest, MessagesStayOutOfScreenshotsAndTheClosingTextWaitsForAKey) {
  testsupport::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const hosts::Options options = WindowOptions({"--start-at", "scene:9"});
  FrameCopy at_screenshot;
  std::vector<uint32_t> with_message;
  std::vector<uint32_t> without_message;
  int width = 0;
  int height = 0;
  const auto window_pixels = [&](const WindowWatcher::Seen& s, std::vector<uint32_t>& out) {
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    width = surface->w;
    height = surface->h;
    out.clear();
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
      out.insert(out.end(), row, row + surface->w);
    }
    return true;
  };
  Script script({
      {"the finale is shown",
       [&](const auto& s) {
         if (!s.live || !s.drawn || s.scene != 9) return false;
         PushKey(SDL_SCANCODE_F12, KMOD_LCTRL);  // a volume message
         return true;
       }},
      {"the message is drawn over the picture",
       [&](const auto& s) {
         if (!s.drawn || s.message.rfind("volume", 0) != 0) return false;
         if (!window_pixels(s, with_message)) return false;
         at_screenshot = *s.frame;
         PushKey(SDL_SCANCODE_F5, KMOD_LCTRL);
         return true;
       }},
      {"a screenshot is saved, without the message",
       [&](const auto&) {
         for (const auto& entry : std::filesystem::directory_iterator(".")) {
           if (entry.path().extension() != ".png") continue;
           art::PngImage image;
           std::string error;
           EXPECT_TRUE(art::ReadPng(entry.path(), image, error)) << error;
           EXPECT_EQ(image.width, 320);
           EXPECT_EQ(image.height, 200);
           EXPECT_TRUE(
               std::equal(image.pixels.begin(), image.pixels.end(), at_screenshot.screen.begin()))
               << "the screenshot is the presentation's picture alone";
           return true;
         }
         return false;
       }},
      {"the messages fade",
       [&](const auto& s) {
         if (!s.drawn || !s.message.empty()) return false;
         EXPECT_EQ(PictureHash(*s.frame), PictureHash(at_screenshot)) << "a still picture";
         if (!window_pixels(s, without_message)) return false;
         PushKey(SDL_SCANCODE_SPACE);
         return true;
       }},
      {"the show ends and the closing text stays",
       [&](const auto& s) {
         if (!s.closing_text || !s.drawn || s.frame->mode != 0x03) return false;
         std::string characters;
         for (size_t i = 0; i < s.frame->text.size(); i += 2) characters += char(s.frame->text[i]);
         EXPECT_NE(characters.find("please applaud now"), std::string::npos);
         PushClick();
         return true;
       }},
  });
  const int code = hosts::RunWindow(options, &script);
  std::filesystem::current_path(before);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(script.Finished());
  // The message changed the window's pixels in its corner alone: inside the picture's top-left
  // quarter, nowhere else.
  ASSERT_EQ(with_message.size(), without_message.size());
  int changed = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (with_message[i] == without_message[i]) continue;
      ++changed;
      EXPECT_LT(x, width / 2) << y;
      EXPECT_LT(y, height / 2) << x;
    }
  }
  EXPECT_GT(changed, 1000);
}

}  // namespace

namespace {

// Integer scaling in windows of several sizes: the picture drawn (found as the non-black
// rectangle of the opening picture, which has no black edge) is a whole multiple of 200 tall and
// 4:3 within 1 %.
TEST_F(WindowTest, IntegerScalingKeeps4x3InTheWindow) {
  for (const char* size : {"1600x1200", "1280x1024", "1920x1080", "700x500"}) {
    const hosts::Options options =
        WindowOptions({"--start-at", "scene:2", "--scaling", "integer", "--border", "off",
                       "--window-size", size, "--exit-at-end"});
    int w = 0;
    int h = 0;
    Script script({{"the opening picture is drawn", [&](const auto& s) {
                      if (!s.live || !s.drawn || s.scene != 2 || s.frame->mode != 0x13) {
                        return false;
                      }
                      SDL_Surface* surface = SDL_GetWindowSurface(s.window);
                      if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
                      int left = surface->w, right = -1, top = surface->h, bottom = -1;
                      for (int y = 0; y < surface->h; ++y) {
                        const auto* row = reinterpret_cast<const uint32_t*>(
                            static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
                        for (int x = 0; x < surface->w; ++x) {
                          if ((row[x] & 0xFFFFFF) == 0) continue;
                          left = std::min(left, x);
                          right = std::max(right, x);
                          top = std::min(top, y);
                          bottom = std::max(bottom, y);
                        }
                      }
                      if (right < 0) return false;  // not yet the picture
                      w = right - left + 1;
                      h = bottom - top + 1;
                      PushKey(SDL_SCANCODE_F4, KMOD_LALT);
                      return true;
                    }}});
    EXPECT_EQ(hosts::RunWindow(options, &script), 0) << size;
    EXPECT_TRUE(script.Finished()) << size;
    EXPECT_EQ(h % 200, 0) << size << ": " << w << "x" << h;
    EXPECT_NEAR(w / (h * 4.0 / 3), 1.0, 0.01) << size << ": " << w << "x" << h;
    if (std::string(size) == "1600x1200") {
      EXPECT_EQ(w, 1600);
    }
  }
}

}  // namespace

namespace {

// A starting point the show never reaches (order 99) does not run up for ever: the show goes on
// from the last scene, and the window says so.
TEST_F(WindowTest, AStartingPointNotInTheShowGoesOnFromTheLastScene) {
  const hosts::Options options = WindowOptions({"--start-at", "order:99"});
  Script script({{"the last scene, with the message", [](const auto& s) {
                    if (!s.live || !s.drawn || s.scene != hosts::kSceneCount) return false;
                    if (s.message.find("not in the show") == std::string::npos) return false;
                    PushKey(SDL_SCANCODE_F4, KMOD_LALT);
                    return true;
                  }}});
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_TRUE(script.Finished());
}

}  // namespace

namespace {

// A show whose song never gets to the starting point, nor to the last scene: one order that loops.
// A key, Alt+F4 or SIGTERM during the run-up ends it there, and the show with its closing text.
TEST_F(WindowTest, AKeyOrACloseDuringAnEndlessRunUpEndsTheShowWithItsClosingText) {
  const struct {
    const char* name;
    std::function<void()> act;
    bool closing_text_waits;  // for a key, as after any show's end by a key
  } cases[] = {
      {"Escape", [] { PushKey(SDL_SCANCODE_ESCAPE); }, true},
      {"Alt+F4", [] { PushKey(SDL_SCANCODE_F4, KMOD_LALT); }, false},
      {"SIGTERM", [] { raise(SIGTERM); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir data;
    s3m::Module song = testsupport::SquareSong({.title = "loops", .channels = 2});
    song.patterns = {testsupport::PhrasePattern(2, {})};
    song.orders = testsupport::OrderList({0});
    testsupport::WriteDataDir(data.path(), {.first_song = s3m::Write(song)});
    const hosts::Options options =
        WindowOptions({"--start-at", "order:200:0", "--data-dir", data.path().string()});
    std::vector<Script::Step> steps = {{"the run-up under way", [&](const auto& s) {
                                          if (s.live || s.run != 1) return false;
                                          c.act();
                                          return true;
                                        }}};
    if (c.closing_text_waits) {
      steps.push_back({"the closing text", [](const auto& s) {
                         if (!s.closing_text) return false;
                         PushClick();
                         return true;
                       }});
    }
    Script script(steps);
    testing::internal::CaptureStdout();
    const int code = hosts::RunWindow(options, &script);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_NE(out.find(testsupport::ClosingText()), std::string::npos) << out;
  }
}

// The settings file follows what the viewer changes: a volume step and mute are written while
// the show plays, with the scaling the command line gave; the next run reads them back.
TEST_F(WindowTest, VolumeAndMuteChangedInTheWindowAreKeptForTheNextRun) {
  testsupport::TempDir dir;
  hosts::Options options = WindowOptions({"--start-at", "scene:2", "--scaling", "integer"});
  options.settings_file = dir / "quorvint" / "settings.conf";
  const auto file_says = [&](const std::string& line) {
    std::error_code ec;
    return std::filesystem::exists(*options.settings_file, ec) &&
           testsupport::ReadText(*options.settings_file).find(line + "\n") != std::string::npos;
  };
  Script script({{"the first settings written",
                  [&](const auto& s) {
                    if (!s.live || !file_says("volume=100")) return false;
                    PushKey(SDL_SCANCODE_F11, KMOD_LCTRL);
                    return true;
                  }},
                 {"the volume step written",
                  [&](const auto&) {
                    if (!file_says("volume=90")) return false;
                    PushKey(SDL_SCANCODE_F8, KMOD_LCTRL);
                    return true;
                  }},
                 {"mute written", [&](const auto&) {
                    if (!file_says("mute=yes")) return false;
                    PushKey(SDL_SCANCODE_F4, KMOD_LALT);
                    return true;
                  }}});
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(file_says("scaling=integer"));
  const hosts::CommandLine next = hosts::ParseWithSettings({}, options.settings_file);
  ASSERT_TRUE(next.ok()) << next.error;
  EXPECT_EQ(next.options.window_volume, 90);
  EXPECT_TRUE(next.options.mute);
  EXPECT_EQ(next.options.scaling, hosts::ScalingMode::kInteger);
}

}  // namespace

namespace {

// --loop: once the finale has played as long as a headless run holds it, the show starts again
// from its first refresh (unpaced, so the finale's seconds pass at once).
TEST_F(WindowTest, LoopStartsTheShowAgainAfterTheFinale) {
  const hosts::Options options =
      WindowOptions({"--start-at", "scene:9", "--loop", "--pace", "none", "--sound", "off"});
  uint32_t finale_run = 0;
  machine::TimeNs finale_time = 0;
  Script script({{"the finale",
                  [&](const auto& s) {
                    if (!s.live || s.scene != hosts::kSceneCount) return false;
                    finale_run = s.run;
                    return true;
                  }},
                 {"the show again from its start",
                  [&](const auto& s) {
                    if (s.run == finale_run) finale_time = s.time_ns;
                    if (!s.live || s.run == finale_run || s.scene > 1) return false;
                    EXPECT_LT(s.time_ns, 1'000'000'000ull);
                    return true;
                  }},
                 // The walk has its keyboard handler in place by then, which the close needs.
                 {"the walk under way", [&](const auto& s) {
                    if (s.time_ns < 2'000'000'000ull) return false;
                    PushKey(SDL_SCANCODE_F4, KMOD_LALT);
                    return true;
                  }}});
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_TRUE(script.Finished());
  EXPECT_GT(finale_time, 0u);
}

}  // namespace

namespace {

void PushMouse(Uint32 type, int x, int y) {
  SDL_Event event = {};
  event.type = type;
  if (type == SDL_MOUSEMOTION) {
    event.motion.x = x;
    event.motion.y = y;
  } else {
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
  }
  SDL_PushEvent(&event);
}

// The control bar: a mouse move shows it over the window (and never in the frame); a click on
// its seek bar while paused lands on the refresh a run from the start shows at that time, and a
// click elsewhere in the window does not end the show.
TEST_F(WindowTest, ControlBarSeekLandsOnTheRefreshARunFromTheStartShows) {
  const hosts::Options options =
      WindowOptions({"--start-at", "scene:2", "--window-size", "960x720"});
  const hosts::DataDirChoice data = hosts::ResolveDataDir(options.data_dir);
  const hosts::ControlBar bar(
      hosts::SurveyShow(hosts::MachineSetup(options, machine::ClockKind::kVirtual, data, true),
                        &LoadProgram, &DemoMain));
  ASSERT_TRUE(bar.map().known);
  ASSERT_GT(bar.map().scene_start[8], bar.map().scene_start[1]);
  const hosts::ControlBar::Layout layout = hosts::ControlBar::LayOut(960, 720);
  const int x = layout.track.x + layout.track.w / 5;
  const int y = layout.track.y + layout.track.h / 2;
  const machine::TimeNs at = bar.SeekTime(layout, x);
  const Reference reference(options, at + 1'000'000'000ull);
  const Reference::Line* expected = nullptr;
  for (const Reference::Line& line : reference.lines) {
    if (line.time_ns >= at) {
      expected = &line;
      break;
    }
  }
  ASSERT_NE(expected, nullptr);
  uint32_t run = 0;
  machine::TimeNs last_time = 0;
  uint64_t last_hash = 0;
  Script script({
      {"the show starts; paused",
       [&](const auto& s) {
         if (!s.live || !s.drawn) return false;
         run = s.run;
         PushKey(SDL_SCANCODE_PAUSE);
         PushMouse(SDL_MOUSEBUTTONDOWN, 400, 200);  // on the picture: shows the bar, ends nothing
         PushMouse(SDL_MOUSEBUTTONUP, 400, 200);
         return true;
       }},
      {"the bar over the window, not in the frame",
       [&](const auto& s) {
         if (!s.paused || !s.drawn) return false;
         if (!BarDrawnAt(s, x - 1, y)) return false;  // the track is drawn where it is laid out
         EXPECT_FALSE(s.closing_text);
         PushMouse(SDL_MOUSEMOTION, x, y);
         PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
         PushMouse(SDL_MOUSEBUTTONUP, x, y);
         return true;
       }},
      {"the seek lands, paused, on the refresh of a run from the start",
       [&](const auto& s) {
         if (s.run <= run || !s.live || !s.paused || !s.drawn) return false;
         // The picture may come a turn of the window's loop after the time.
         last_time = s.time_ns;
         last_hash = PictureHash(*s.frame);
         if (last_time != expected->time_ns || last_hash != expected->hash) return false;
         PushKey(SDL_SCANCODE_F4, KMOD_LALT);
         return true;
       }},
  });
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_TRUE(script.Finished()) << "last seen after the seek: " << last_time << " ns, picture "
                                 << last_hash << "; a run from the start: " << expected->time_ns
                                 << " ns, picture " << expected->hash;
}

}  // namespace

namespace {

// Ctrl+. while playing pauses; while paused, each press (and the control bar's step button, the
// third time) shows the next refresh, which is the refresh a run from the start shows there (time
// and picture), says where it is, and holds it; Ctrl+P then plays on from there.
TEST_F(WindowTest, EachStepWhilePausedLandsOnTheNextRefreshARunFromTheStartShows) {
  const hosts::Options options =
      WindowOptions({"--start-at", "scene:2", "--window-size", "960x720"});
  const hosts::ControlBar::Layout layout = hosts::ControlBar::LayOut(960, 720);
  const int step_x = layout.step.x + layout.step.w / 2;
  const int step_y = layout.step.y + layout.step.h / 2;
  const Reference reference(options, 60'000'000'000ull);
  const Reference::Line* first = reference.FirstOfScene(3);
  ASSERT_NE(first, nullptr);
  const size_t landed = static_cast<size_t>(first - reference.lines.data());
  ASSERT_GT(reference.lines.size(), landed + 3);
  uint32_t run = 0;
  size_t steps = 0;
  // Waits for the refresh `steps` on from the landing, paused, then steps again or plays on.
  const auto stepped_on = [&](const WindowWatcher::Seen& s) {
    const Reference::Line& expected = reference.lines[landed + steps];
    // The picture may come a turn of the window's loop after the time.
    if (s.run != run || !s.paused || s.time_ns != expected.time_ns) return false;
    if (PictureHash(*s.frame) != expected.hash) return false;
    if (steps > 0 && s.message.find("one refresh on: ") == std::string::npos) return false;
    if (steps == 2) {
      PushMouse(SDL_MOUSEMOTION, step_x, step_y);  // shows the bar; its button is clicked below
    } else {
      PushKey(steps < 2 ? SDL_SCANCODE_PERIOD : SDL_SCANCODE_P, KMOD_LCTRL);
    }
    ++steps;
    return true;
  };
  Script script({
      {"the show starts at scene 2; Ctrl+. pauses it",
       [&](const auto& s) {
         if (!s.live || !s.drawn || s.paused) return false;
         PushKey(SDL_SCANCODE_PERIOD, KMOD_LCTRL);
         return true;
       }},
      {"paused",
       [&](const auto& s) {
         if (!s.paused) return false;
         PushKey(SDL_SCANCODE_RIGHT, KMOD_LCTRL);
         return true;
       }},
      {"Ctrl+Right lands on scene 3",
       [&](const auto& s) {
         if (s.run <= 1 || !s.live || !s.paused || !s.drawn) return false;
         run = s.run;
         return stepped_on(s);
       }},
      {"the first step", stepped_on},
      {"the second step", stepped_on},
      {"the bar over the window",
       [&](const auto& s) {
         if (!BarDrawnAt(s, layout.track.x + 1, step_y)) return false;
         PushMouse(SDL_MOUSEBUTTONDOWN, step_x, step_y);
         PushMouse(SDL_MOUSEBUTTONUP, step_x, step_y);
         return true;
       }},
      {"the third step, by the bar's button; Ctrl+P", stepped_on},
      {"resumed, the show moves on",
       [&](const auto& s) {
         if (s.paused || s.time_ns < reference.lines[landed + 3].time_ns + 500'000'000) {
           return false;
         }
         PushKey(SDL_SCANCODE_F4, KMOD_LALT);
         return true;
       }},
  });
  EXPECT_EQ(hosts::RunWindow(options, &script), 0);
  EXPECT_TRUE(script.Finished());
}

}  // namespace

namespace {

// Polls `done` until it holds, for at most 90 s (a loaded host runs the run-up slowly).
bool Eventually(const std::function<bool()>& done) {
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > std::chrono::seconds(90)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The sound of steps, with the feed of a sound device that is not playing (the test takes the
// callback's part): a run landed paused at scene 3 has heard nothing; after each of three steps
// the feed counts as heard exactly the frames a run from the start played over those refreshes,
// and the callback, still paused, drops as many from what waits, so nothing of the steps is left
// to be played.
TEST_F(WindowTest, AStepsSoundCountsAsHeardAsInARunThatPlayedIt) {
  const hosts::Options options = WindowOptions({});
  const Reference reference(options, 60'000'000'000ull);
  const Reference::Line* first = reference.FirstOfScene(3);
  ASSERT_NE(first, nullptr);
  const size_t landed = static_cast<size_t>(first - reference.lines.data());
  hosts::AudioOut audio;
  const hosts::DataDirChoice data = hosts::ResolveDataDir(options.data_dir);
  hosts::Player player(
      options, hosts::MachineSetup(options, machine::ClockKind::kVirtual, data, true), &audio,
      [] {}, [](uint32_t) {});
  player.SetPaused(true);
  hosts::When scene;
  scene.kind = hosts::When::Kind::kScene;
  scene.scene = 3;
  player.Start(scene);
  ASSERT_TRUE(Eventually([&] { return player.Shown() && player.Time() == first->time_ns; }));
  hosts::AudioFeed& feed = audio.feed();
  EXPECT_EQ(feed.FramesHeard(machine::HostSteadyNs()), 0u);
  std::vector<int16_t> out(2 * 1024);
  for (size_t step = 1; step <= 3; ++step) {
    player.Step();
    const Reference::Line& expected = reference.lines[landed + step];
    ASSERT_TRUE(Eventually([&] { return player.Time() == expected.time_ns; })) << step;
    const uint64_t played = expected.frames - first->frames;
    EXPECT_EQ(feed.FramesHeard(machine::HostSteadyNs()), played) << step;
    feed.Fill(out.data(), 1024);
    EXPECT_EQ(feed.FramesBuffered(), 0u) << step;
    EXPECT_EQ(feed.FramesHeard(machine::HostSteadyNs()), played) << step;
  }
  EXPECT_GT(reference.lines[landed + 3].frames, first->frames);
}

}  // namespace
