// The screen's drawing paths in the order they are tried, and what they share. A GPU renderer
// comes first. When the only renderer draws on the CPU (SDL's software renderer, or OpenGL on a
// software rasteriser, as on a virtual framebuffer), scaling the picture straight into the
// window's surface costs a fraction of the rasteriser's several passes and threads and shows the
// same picture, so that path comes next; a renderer of any kind is the last resort, for window
// systems that offer no surface of their own.
#include "hosts/window/Screen.h"

#include <SDL_syswm.h>

#include <algorithm>

#include "hosts/picture/TextScreen.h"
#include "hosts/window/PaletteToRgb.h"
#include "hosts/window/ScreenPaths.h"
#include "hosts/window/WindowLayout.h"

namespace hosts {
namespace {

constexpr ScreenStart kPaths[] = {&StartGpuRenderer, &StartSurface, &StartAnyRenderer};

void ShowCursorForMode(SDL_Window* window) {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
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

Screen::Screen(SDL_Window* window) : window_(window) { ShowCursorForMode(window_); }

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
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  ShowCursorForMode(window_);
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
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("quorvint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height, flags);
  if (window == nullptr) error = SDL_GetError();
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
