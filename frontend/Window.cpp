// The window front end. SDL's main thread handles events and draws; the machine runs on a second
// thread on the real clock and hands each new picture over through the FrameSlot, which wakes the
// main thread with an SDL event. The main thread sleeps in SDL_WaitEventTimeout between events
// (waking at least every 100 ms to see Ctrl-C), so a still picture uses next to no CPU. Host keys
// are taken before the presentation sees them; every other key goes to the machine as set-1 scan
// codes. Closing the window (or Alt+F4, Ctrl-C, SIGTERM) ends the presentation as Esc would; a
// second request stops it at once.
#include "frontend/Window.h"

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "control/DemoSequence.h"
#include "frontend/AudioOut.h"
#include "frontend/FrameSlot.h"
#include "frontend/PaletteToRgb.h"
#include "frontend/PngWriter.h"
#include "frontend/RunSetup.h"
#include "frontend/ScanCodes.h"
#include "frontend/Screenshot.h"
#include "frontend/SoftScale.h"
#include "frontend/StopSignals.h"
#include "frontend/TextScreen.h"
#include "frontend/WindowLayout.h"
#include "machine/Machine.h"

namespace frontend {
namespace {

constexpr int kFailureExit = 1;
constexpr int kSignalExit = 130;
constexpr uint32_t kWakeCheckMs = 100;

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// SDL_Quit when the front end is done with SDL.
struct SdlSession {
  ~SdlSession() { SDL_Quit(); }
};

// True when the renderer draws with the CPU: SDL's software renderer, or OpenGL on a software
// rasteriser (as on a display without a GPU, such as a virtual framebuffer).
bool DrawsOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info = {};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return false;
  // The renderer's context is current on this thread once it is created.
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast"}) {
    if (std::strstr(name, rasteriser) != nullptr) return true;
  }
  return false;
}

// False when the host has no GPU device for OpenGL to drive (Linux: no /dev/dri, no NVIDIA
// device), so that every renderer would draw on the CPU. Elsewhere the renderer is asked.
bool HasGpuDevice() {
#if defined(__linux__)
  std::error_code ec;
  return std::filesystem::exists("/dev/dri", ec) || std::filesystem::exists("/dev/nvidiactl", ec);
#else
  return true;
#endif
}

// The window, its renderer and textures, and the drawing of one picture. When the only renderer
// draws on the CPU, the window is drawn without one instead: the picture is scaled straight into
// the window's surface (SoftScale) and handed to the window system, which costs a fraction of a
// software rasteriser's several passes and threads and shows the same picture.
class Screen {
 public:
  bool Create(const Options& options, std::string& error) {
    options_ = &options;
    // A renderer the user named (SDL_RENDER_DRIVER) is used as asked. Without a GPU device any
    // renderer would rasterise on the CPU, so none is tried (which also spares the time and the
    // memory of starting one).
    const bool named = std::getenv("SDL_RENDER_DRIVER") != nullptr;
    if (!named && !HasGpuDevice() && CreateOnSurface()) return Finish();
    if (!OpenWindow(error) || !CreateRenderer(error)) return false;
    if (!named && DrawsOnTheCpu(renderer_.get())) {
      graphics_.reset();
      text_.reset();
      renderer_.reset();
      window_.reset();
      if (CreateOnSurface()) return Finish();
      // The window system has no surface of its own to offer: the renderer after all.
      if (!OpenWindow(error) || !CreateRenderer(error)) return false;
    }
    return Finish();
  }

  // True when pictures go straight into the window's surface.
  bool OnSurface() const { return on_surface_; }

  SDL_Window* window() { return window_.get(); }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    ShowCursorForMode();
  }

  void Draw(const FrameCopy& frame) {
    if (on_surface_) {
      DrawOnSurface(frame);
    } else {
      DrawWithRenderer(frame);
    }
  }

 private:
  bool OpenWindow(std::string& error) {
    const WindowSize size =
        options_->window_size.value_or(DefaultWindowSize(options_->aspect, options_->border));
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_->fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("quorvint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height, flags));
    if (!window_) {
      error = SDL_GetError();
      return false;
    }
    return true;
  }

  // A window drawn through its own surface; false (and no window) when there is none.
  bool CreateOnSurface() {
    // The window system's own shared-memory picture, not a texture on a software rasteriser.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string ignored;
    if (OpenWindow(ignored) && SDL_GetWindowSurface(window_.get()) != nullptr) {
      on_surface_ = true;
      return true;
    }
    window_.reset();
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    return false;
  }

  bool Finish() {
    text_pixels_.resize(static_cast<size_t>(kTextPictureWidth) * kTextPictureHeight);
    ShowCursorForMode();
    return true;
  }

  bool CreateRenderer(std::string& error) {
    renderer_.reset(SDL_CreateRenderer(
        window_.get(), -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_)
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
    SDL_RendererInfo info = {};
    SDL_GetRendererInfo(renderer_.get(), &info);
    can_target_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    graphics_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, 320, 200));
    text_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                  SDL_TEXTUREACCESS_STREAMING, kTextPictureWidth,
                                  kTextPictureHeight));
    if (!graphics_ || !text_) {
      error = SDL_GetError();
      return false;
    }
    return true;
  }

  // The frame's indexed picture (the screen, or the text screen drawn as a picture) and its size.
  const uint8_t* IndexedPicture(const FrameCopy& frame, int& w, int& h) {
    if (frame.mode == 0x13) {
      w = 320;
      h = 200;
      return frame.screen.data();
    }
    RenderTextScreen(frame.text.data(), text_pixels_.data());
    w = kTextPictureWidth;
    h = kTextPictureHeight;
    return text_pixels_.data();
  }

  // Most refreshes keep the DAC of the one before: the table is built again only when it changed,
  // so a new picture costs the conversion alone.
  const uint32_t* LutFor(const FrameCopy& frame) {
    if (!lut_built_ || frame.dac != lut_dac_) {
      BuildRgbLut(frame.dac.data(), lut_);
      lut_dac_ = frame.dac;
      lut_built_ = true;
    }
    return lut_;
  }

  void DrawOnSurface(const FrameCopy& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) return;
    if (frame.version != uploaded_version_ || rgb_.empty()) {
      const uint8_t* pixels = IndexedPicture(frame, rgb_w_, rgb_h_);
      rgb_.resize(static_cast<size_t>(rgb_w_) * rgb_h_);
      PaletteToRgb(pixels, rgb_.size(), LutFor(frame), rgb_.data());
      uploaded_version_ = frame.version;
    }
    const Layout layout =
        LayOut(surface->w, surface->h, options_->aspect, options_->scaling, options_->border);
    const Rect& p = layout.picture;
    const uint8_t* c = &frame.dac[3 * size_t{frame.border}];
    const Uint32 border = SDL_MapRGB(surface->format, WidenDacComponent(c[0]),
                                     WidenDacComponent(c[1]), WidenDacComponent(c[2]));
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    // The background under the picture is painted again only when it changes.
    const Background background = {surface, surface->w, surface->h, layout.border, border};
    if (!(background == background_)) {
      SDL_FillRect(surface, nullptr, black);
      if (layout.border.w > 0) {
        const SDL_Rect b = {layout.border.x, layout.border.y, layout.border.w, layout.border.h};
        SDL_FillRect(surface, &b, border);
      }
      background_ = background;
    }
    const bool inside = p.x >= 0 && p.y >= 0 && p.x + p.w <= surface->w && p.y + p.h <= surface->h;
    const bool xrgb = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (inside && xrgb) {
      if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
      auto* top_left = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                   p.y * surface->pitch) +
                       p.x;
      scaler_.Scale(rgb_.data(), rgb_w_, rgb_h_, top_left, surface->pitch / 4, p.w, p.h,
                    options_->scaling);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
      // A surface of another format, or a picture larger than the window: scaled apart, then
      // converted and clipped by SDL.
      scaled_.resize(static_cast<size_t>(p.w) * p.h);
      scaler_.Scale(rgb_.data(), rgb_w_, rgb_h_, scaled_.data(), p.w, p.w, p.h, options_->scaling);
      SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), p.w, p.h, 32,
                                                                p.w * 4, SDL_PIXELFORMAT_RGB888);
      if (picture == nullptr) return;
      SDL_Rect at = {p.x, p.y, p.w, p.h};
      SDL_BlitSurface(picture, nullptr, surface, &at);
      SDL_FreeSurface(picture);
    }
    SDL_UpdateWindowSurface(window_.get());
  }

  void DrawWithRenderer(const FrameCopy& frame) {
    SDL_Renderer* r = renderer_.get();
    const bool graphics = frame.mode == 0x13;
    SDL_Texture* source = graphics ? graphics_.get() : text_.get();
    const int source_w = graphics ? 320 : kTextPictureWidth;
    const int source_h = graphics ? 200 : kTextPictureHeight;
    if (frame.version != uploaded_version_) {
      int w = 0;
      int h = 0;
      const uint8_t* pixels = IndexedPicture(frame, w, h);
      Upload(source, pixels, w, h, LutFor(frame));
      uploaded_version_ = frame.version;
    }
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(r, &out_w, &out_h);
    const Layout layout =
        LayOut(out_w, out_h, options_->aspect, options_->scaling, options_->border);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (layout.border.w > 0) {
      const uint8_t* c = &frame.dac[3 * size_t{frame.border}];
      SDL_SetRenderDrawColor(r, WidenDacComponent(c[0]), WidenDacComponent(c[1]),
                             WidenDacComponent(c[2]), 255);
      const SDL_Rect border = {layout.border.x, layout.border.y, layout.border.w, layout.border.h};
      SDL_RenderFillRect(r, &border);
    }
    const SDL_Rect picture = {layout.picture.x, layout.picture.y, layout.picture.w,
                              layout.picture.h};
    switch (options_->scaling) {
      case ScalingMode::kNearest:
      case ScalingMode::kInteger:
        SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
        SDL_RenderCopy(r, source, nullptr, &picture);
        break;
      case ScalingMode::kLinear:
        SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
        SDL_RenderCopy(r, source, nullptr, &picture);
        break;
      case ScalingMode::kSharp:
        DrawSharp(source, source_w, source_h, picture);
        break;
    }
    SDL_RenderPresent(r);
  }

  static void Upload(SDL_Texture* texture, const uint8_t* pixels, int w, int h,
                     const uint32_t lut[256]) {
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0) return;
    if (pitch == w * 4) {
      PaletteToRgb(pixels, static_cast<size_t>(w) * h, lut, static_cast<uint32_t*>(target));
    } else {
      for (int y = 0; y < h; ++y) {
        PaletteToRgb(pixels + static_cast<size_t>(y) * w, static_cast<size_t>(w), lut,
                     reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + y * pitch));
      }
    }
    SDL_UnlockTexture(texture);
  }

  // Nearest-neighbour to the whole multiple nearest the picture's size, then smooth to it.
  void DrawSharp(SDL_Texture* source, int source_w, int source_h, const SDL_Rect& picture) {
    SDL_Renderer* r = renderer_.get();
    const int kx = std::max(1, static_cast<int>(std::lround(picture.w / double(source_w))));
    const int ky = std::max(1, static_cast<int>(std::lround(picture.h / double(source_h))));
    const int w = source_w * kx;
    const int h = source_h * ky;
    if (can_target_ && (!sharp_ || sharp_w_ != w || sharp_h_ != h)) {
      sharp_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h));
      sharp_w_ = w;
      sharp_h_ = h;
      if (sharp_) SDL_SetTextureScaleMode(sharp_.get(), SDL_ScaleModeLinear);
    }
    if (!can_target_ || !sharp_) {
      SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
      SDL_RenderCopy(r, source, nullptr, &picture);
      return;
    }
    SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(r, sharp_.get());
    SDL_RenderCopy(r, source, nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderCopy(r, sharp_.get(), nullptr, &picture);
  }

  void ShowCursorForMode() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
  }

  const Options* options_ = nullptr;
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> graphics_;
  SdlPtr<SDL_Texture> text_;
  SdlPtr<SDL_Texture> sharp_;
  int sharp_w_ = 0;
  int sharp_h_ = 0;
  bool can_target_ = false;
  uint64_t uploaded_version_ = 0;
  std::array<uint8_t, 768> lut_dac_{};  // the DAC that lut_ was built from
  uint32_t lut_[256] = {};
  bool lut_built_ = false;
  std::vector<uint8_t> text_pixels_;

  // Drawing on the window's surface.
  struct Background {
    const SDL_Surface* surface = nullptr;
    int w = 0;
    int h = 0;
    Rect border;
    Uint32 colour = 0;
    bool operator==(const Background&) const = default;
  };
  bool on_surface_ = false;
  std::vector<uint32_t> rgb_;  // the picture in XRGB
  int rgb_w_ = 0;
  int rgb_h_ = 0;
  std::vector<uint32_t> scaled_;
  SoftScaler scaler_;
  Background background_;
};

// The running presentation seen from the main thread: keys, host keys, close requests.
class Session {
 public:
  Session(machine::Machine& m, Screen& screen, AudioOut* audio, const FrameCopy& shown)
      : machine_(m), screen_(screen), audio_(audio), shown_(shown) {}

  void OnKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode sc = key.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
    const bool pressed = key.type == SDL_KEYDOWN;
    if (!pressed) {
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
    if (focused_) Send(sc, true);
  }

  void OnFocus(bool focused) {
    focused_ = focused;
    if (!focused) {
      // Keys held when the window loses the keyboard are let go, as the presentation would
      // otherwise never see their release.
      for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        if (held_[static_cast<size_t>(sc)]) Send(static_cast<SDL_Scancode>(sc), false);
      }
    }
  }

  // The window's close button, Alt+F4, or a stop signal: first as Esc, then at once.
  void RequestClose(int abort_code) {
    ++close_requests_;
    if (close_requests_ == 1) {
      machine_.PostKey(0x01);
      machine_.PostKey(0x81);
      machine_.Wake();
    } else if (close_requests_ == 2) {
      Complain("stopped at once");
      machine_.Abort(abort_code);
    }
  }

 private:
  void Send(SDL_Scancode sc, bool pressed) {
    held_[sc] = pressed;
    const std::optional<SetOneKey> key = SetOneCode(sc);
    if (!key) return;
    for (uint8_t byte : KeyBytes(*key, pressed)) machine_.PostKey(byte);
  }

  bool HostKey(SDL_Scancode sc, uint16_t mod) {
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
          audio_->feed().SetGain(audio_->feed().Gain() + (sc == SDL_SCANCODE_F12 ? 10 : -10));
          audio_->feed().SetMuted(false);
        }
        ShowVolume();
        return true;
      default:
        return false;
    }
  }

  void Screenshot() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    const std::filesystem::path path = ScreenshotPath(ec ? "." : dir, std::time(nullptr));
    std::string error;
    if (SaveScreenshot(shown_, path, error)) {
      Complain("screenshot " + path.string());
    } else {
      Complain(error);
    }
  }

  void ShowVolume() {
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

  machine::Machine& machine_;
  Screen& screen_;
  AudioOut* audio_;
  const FrameCopy& shown_;
  std::bitset<SDL_NUM_SCANCODES> swallowed_;
  std::bitset<SDL_NUM_SCANCODES> held_;
  bool focused_ = true;
  int close_requests_ = 0;
};

// How long ago the kernel started this process, in ms (to the kernel's clock tick).
std::optional<double> MsSinceProgramStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const size_t end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(end_of_name + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long start_ticks = 0;  // field 22: start time in clock ticks since boot
  if (!(fields >> start_ticks)) return std::nullopt;
  timespec now = {};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double now_ms = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int RunWindow(const Options& options) {
  // Ctrl-C and SIGTERM are ours: they end the presentation as a key would.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // One close of the window is one request; SDL would add a quit event of its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Complain(std::string("no display: use --headless to record instead (") + SDL_GetError() + ")");
    return kFailureExit;
  }
  SdlSession session_guard;
  // SDL falls back to drivers that show nothing when there is no display; those count only when
  // asked for by name (SDL_VIDEODRIVER=dummy, for trying the window code without a display).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!asked && (driver == "offscreen" || driver == "dummy")) {
    Complain("no display: use --headless to record instead (no window system found)");
    return kFailureExit;
  }
  const DataDirChoice data = PrepareDataDir(options);

  Screen screen;
  std::string error;
  if (!screen.Create(options, error)) {
    Complain("no display: use --headless to record instead (cannot open a window: " + error + ")");
    return kFailureExit;
  }

  if (options.verbose) {
    Complain(screen.OnSurface() ? "window: drawn on the CPU into the window's surface (no GPU "
                                  "renderer)"
                                : "window: drawn by the renderer");
  }

  std::unique_ptr<AudioOut> audio;
  if (options.sound != SoundMode::kOff) {
    audio = std::make_unique<AudioOut>();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !audio->Open(error)) {
      if (error.empty()) error = SDL_GetError();
      audio.reset();
      if (options.sound == SoundMode::kOn) {
        Complain("cannot open an audio device (" + error + "); use --sound off to play silently");
        return kFailureExit;
      }
      Complain("no audio device (" + error + "): the music plays silently");
    }
  }

  machine::MachineConfig config;
  config.clock = machine::ClockKind::kReal;
  config.pacing = options.pacing;
  config.data_dir = data.dir;
  config.environment = DosEnvironment(options, audio != nullptr, std::getenv("ULTRASND"));
  if (options.verbose) {
    Complain(audio ? "sound: the sound card is offered (" + config.environment[0] +
                         "), device buffer " + std::to_string(audio->BufferFrames()) + " frames"
                   : "sound: off (the silent driver)");
  }

  const Uint32 first_event = SDL_RegisterEvents(2);
  const Uint32 refresh_event = first_event;
  const Uint32 done_event = first_event + 1;
  auto push = [](Uint32 type) {
    SDL_Event event = {};
    event.type = type;
    SDL_PushEvent(&event);
  };

  machine::Machine m(config);
  FrameSlot slot([&] { push(refresh_event); });
  StdoutConsole console;
  m.SetDisplaySink(&slot);
  if (audio) m.SetAudioSink(audio.get());
  m.SetConsoleSink(&console);

  FrameCopy shown;
  Session session(m, screen, audio.get(), shown);
  InstallStopSignals();
  int handled_signals = 0;

  std::atomic<bool> done{false};
  int exit_code = 0;
  std::thread runner([&] {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "machine");  // named for top and /proc
#endif
    exit_code = m.Run(&LoadProgram, &DemoMain);
    done = true;
    push(done_event);
  });

  bool redraw = true;
  bool first_shown = false;
  bool audio_lost = false;
  while (!done) {
    SDL_Event event;
    bool got = SDL_WaitEventTimeout(&event, kWakeCheckMs) != 0;
    while (got) {
      switch (event.type) {
        case SDL_QUIT:
          session.RequestClose(kFailureExit);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          session.OnKey(event.key);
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
          switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              session.OnFocus(true);
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              session.OnFocus(false);
              break;
            case SDL_WINDOWEVENT_CLOSE:
              session.RequestClose(kFailureExit);
              break;
            default:
              redraw = true;  // exposed, resized, moved to another display...
              break;
          }
          break;
        default:
          break;
      }
      got = SDL_PollEvent(&event) != 0;
    }
    while (handled_signals < StopRequests()) {
      ++handled_signals;
      session.RequestClose(kSignalExit);
    }
    if (slot.TakeIfNewer(shown) || redraw) {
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
  runner.join();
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
