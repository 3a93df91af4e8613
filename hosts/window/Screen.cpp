// The screen's drawing paths in the order they are tried, and what they share. A GPU renderer
// comes first. When the only renderer draws on the CPU (SDL's software renderer, or OpenGL on a
// software rasteriser, as on a virtual framebuffer), scaling the picture straight into the
// window's surface costs a fraction of the rasteriser's several passes and threads and shows the
// same picture, so that path comes next; a renderer of any kind is the last resort, for window
// systems that offer no surface of their own.
#include "hosts/window/Screen.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <algorithm>

#include "hosts/cli/RunSetup.h"
#include "hosts/picture/TextScreen.h"
#include "hosts/window/PaletteToRgb.h"
#include "hosts/window/ScreenPaths.h"
#include "hosts/window/WindowLayout.h"

namespace hosts {
namespace {

constexpr ScreenStart kPaths[] = {&StartGpuRenderer, &StartSurface, &StartAnyRenderer};

// Whether an X window manager runs (one that follows the desktop conventions says so on the root
// window); true where the display is not X, whose window systems handle full screen themselves.
bool WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &items, &left, &data);
  const bool runs = status == Success && type == XA_WINDOW && items == 1;
  if (data != nullptr) XFree(data);
  return runs;
#else
  (void)window;
  return true;
#endif
}

// The display the window is on, whole.
SDL_Rect DisplayBounds(SDL_Window* window) {
  SDL_Rect bounds = {0, 0, 0, 0};
  const int index = SDL_GetWindowDisplayIndex(window);
  if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) {
    SDL_GetWindowSize(window, &bounds.w, &bounds.h);
  }
  return bounds;
}

void TellBorderlessOnce() {
  static bool told = false;
  if (told) return;
  told = true;
  Complain(
      "no window manager to make the window full screen: it is a borderless window of the "
      "display's size instead");
}

// The size the X server gives the window; false elsewhere.
bool RealWindowSize(SDL_Window* window, int& w, int& h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
    return false;
  }
  w = attributes.width;
  h = attributes.height;
  return true;
#else
  (void)window;
  (void)w;
  (void)h;
  return false;
#endif
}

}  // namespace

Screen::Screen(SDL_Window* window) : window_(window) {
  // OpenWindow made the borderless stand-in when full screen was asked for and cannot be had.
  own_fullscreen_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) != 0;
  if (own_fullscreen_) windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720};
  SDL_ShowCursor(Fullscreen() ? SDL_DISABLE : SDL_ENABLE);
}

bool Screen::Fullscreen() const {
  return own_fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Screen::ClipToRealSize(int& w, int& h) {
  if (!real_size_known_) {
    real_size_known_ = true;
    if (!RealWindowSize(window_, real_w_, real_h_)) real_w_ = real_h_ = 0;
  }
  if (real_w_ > 0 && real_h_ > 0) {
    w = std::min(w, real_w_);
    h = std::min(h, real_h_);
  }
}

Screen::~Screen() { SDL_DestroyWindow(window_); }

const OsdImage& Screen::MessageImage(const std::string& text, const Rect& picture) {
  const int scale = OsdScale(picture.h);
  if (text != message_text_ || scale != message_scale_) {
    message_ = DrawOsdMessage(text, scale);
    message_text_ = text;
    message_scale_ = scale;
  }
  return message_;
}

Rect Screen::MessagePlace(const Rect& picture) const {
  const int inset = 8 * std::max(1, message_scale_);
  Rect at = {picture.x + inset, picture.y + inset, message_.w, message_.h};
  at.w = std::max(0, std::min(at.w, picture.x + picture.w - at.x));
  at.h = std::max(0, std::min(at.h, picture.y + picture.h - at.y));
  return at;
}

void Screen::ToggleFullscreen() {
  if (own_fullscreen_) {
    own_fullscreen_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
  } else if (WindowManagerRuns(window_)) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    TellBorderlessOnce();
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    const SDL_Rect bounds = DisplayBounds(window_);
    own_fullscreen_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
  }
  SDL_ShowCursor(Fullscreen() ? SDL_DISABLE : SDL_ENABLE);
  WindowChanged();
}

std::unique_ptr<Screen> OpenScreen(const Options& options, std::string& error) {
  for (const ScreenStart start : kPaths) {
    if (std::unique_ptr<Screen> screen = start(options, error)) return screen;
  }
  if (error.empty()) error = "no way of drawing on this display";
  return nullptr;
}

SDL_Window* OpenWindow(const Options& options, std::string& error) {
  // The default size fits in the display's usable area, when SDL can tell it.
  SDL_Rect usable = {};
  WindowSize room;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) room = {usable.w, usable.h};
  const WindowSize size = options.window_size.value_or(
      DefaultWindowSize(options.aspect, options.border, options.scaling, room));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Window* window = SDL_CreateWindow("quorvint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height, flags | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kMinimumWindowWidth, kMinimumWindowHeight);
  if (options.fullscreen && !WindowManagerRuns(window)) {
    // Made the borderless stand-in before it is shown; the Screen knows it by the missing border.
    TellBorderlessOnce();
    const SDL_Rect bounds = DisplayBounds(window);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
  } else if (options.fullscreen) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_ShowWindow(window);
  return window;
}

const uint8_t* IndexedSource::Picture(const FrameCopy& frame, int& w, int& h) {
  if (frame.mode == 0x13) {
    w = 320;
    h = 200;
    return frame.screen.data();
  }
  text_pixels_.resize(static_cast<size_t>(kTextPictureWidth) * kTextPictureHeight);
  RenderTextScreen(frame.text.data(), text_pixels_.data());
  w = kTextPictureWidth;
  h = kTextPictureHeight;
  return text_pixels_.data();
}

const uint32_t* IndexedSource::Lut(const FrameCopy& frame) {
  if (!lut_built_ || frame.dac != lut_dac_) {
    BuildRgbLut(frame.dac.data(), lut_);
    lut_dac_ = frame.dac;
    lut_built_ = true;
  }
  return lut_;
}

}  // namespace hosts
