// The screen drawn by an SDL renderer: a streaming XRGB texture (320x200, or 640x400 in text mode)
// drawn into the picture's rectangle. `sharp` blows it up by whole pixels (nearest) into a target
// texture at the whole multiple nearest the picture's size and lets the renderer smooth that to
// the window; renderers without target textures draw `linear` instead.
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "hosts/picture/TextScreen.h"
#include "hosts/window/PaletteToRgb.h"
#include "hosts/window/ScreenPaths.h"
#include "hosts/window/WindowLayout.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

struct SdlDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

bool RendererNamed() { return std::getenv("SDL_RENDER_DRIVER") != nullptr; }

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

void Upload(SDL_Texture* texture, const uint8_t* pixels, int w, int h, const uint32_t lut[256]) {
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

class RendererScreen final : public Screen {
 public:
  RendererScreen(SDL_Window* window, const Options& options) : Screen(window), options_(options) {}

  // False with SDL's reason when the renderer or its textures cannot be made.
  bool Start(std::string& error) {
    renderer_.reset(SDL_CreateRenderer(
        window(), -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window(), -1, 0));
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

  SDL_Renderer* renderer() const { return renderer_.get(); }

  const char* Description() const override { return "drawn by the renderer"; }

  void Draw(const FrameCopy& frame, const Osd::Now& message) override {
    SDL_Renderer* r = renderer_.get();
    const bool graphics = frame.mode == 0x13;
    SDL_Texture* source = graphics ? graphics_.get() : text_.get();
    const int source_w = graphics ? 320 : kTextPictureWidth;
    const int source_h = graphics ? 200 : kTextPictureHeight;
    if (frame.version != uploaded_version_) {
      int w = 0;
      int h = 0;
      const uint8_t* pixels = source_.Picture(frame, w, h);
      Upload(source, pixels, w, h, source_.Lut(frame));
      uploaded_version_ = frame.version;
    }
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(r, &out_w, &out_h);
    ClipToRealSize(out_w, out_h);
    const Layout layout = LayOut(out_w, out_h, options_.aspect, options_.scaling, options_.border);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (layout.border.w > 0) {
      const uint8_t* c = &frame.dac[3 * size_t{frame.border}];
      SDL_SetRenderDrawColor(r, machine::WidenDacComponent(c[0]), machine::WidenDacComponent(c[1]),
                             machine::WidenDacComponent(c[2]), 255);
      const SDL_Rect border = {layout.border.x, layout.border.y, layout.border.w, layout.border.h};
      SDL_RenderFillRect(r, &border);
    }
    const SDL_Rect picture = {layout.picture.x, layout.picture.y, layout.picture.w,
                              layout.picture.h};
    switch (layout.scaling) {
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
    if (message.opacity > 0) DrawMessage(message, layout.picture);
    drawn_w_ = out_w;
    drawn_h_ = out_h;
    if (overlay_ != nullptr) DrawOverlay();
    SDL_RenderPresent(r);
  }

 private:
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

  // The message as a texture of its own, blended over the picture.
  void DrawMessage(const Osd::Now& message, const Rect& picture) {
    const OsdImage& image = MessageImage(message.text, picture);
    if (!message_ || message_w_ != image.w || message_h_ != image.h ||
        message_text_ != message.text) {
      message_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, image.w, image.h));
      if (!message_) return;
      SDL_UpdateTexture(message_.get(), nullptr, image.argb.data(), image.w * 4);
      SDL_SetTextureBlendMode(message_.get(), SDL_BLENDMODE_BLEND);
      message_w_ = image.w;
      message_h_ = image.h;
      message_text_ = message.text;
    }
    const Rect at = MessagePlace(picture);
    if (at.w <= 0 || at.h <= 0) return;
    SDL_SetTextureAlphaMod(message_.get(), static_cast<Uint8>(message.opacity * 255));
    const SDL_Rect from = {0, 0, at.w, at.h};
    const SDL_Rect to = {at.x, at.y, at.w, at.h};
    SDL_RenderCopy(renderer_.get(), message_.get(), &from, &to);
  }

  // The window's own image (the control bar) as a texture, made again when it changes.
  void DrawOverlay() {
    if (!overlay_texture_ || overlay_uploaded_ != overlay_version_ || overlay_w_ != overlay_->w ||
        overlay_h_ != overlay_->h) {
      overlay_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STATIC, overlay_->w, overlay_->h));
      if (!overlay_texture_) return;
      SDL_UpdateTexture(overlay_texture_.get(), nullptr, overlay_->argb.data(), overlay_->w * 4);
      SDL_SetTextureBlendMode(overlay_texture_.get(), SDL_BLENDMODE_BLEND);
      overlay_uploaded_ = overlay_version_;
      overlay_w_ = overlay_->w;
      overlay_h_ = overlay_->h;
    }
    const SDL_Rect to = {overlay_x_, overlay_y_, overlay_->w, overlay_->h};
    SDL_RenderCopy(renderer_.get(), overlay_texture_.get(), nullptr, &to);
  }

  const Options& options_;
  // Declared after the window (in Screen), so destroyed before it.
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> graphics_;
  SdlPtr<SDL_Texture> text_;
  SdlPtr<SDL_Texture> sharp_;
  SdlPtr<SDL_Texture> message_;
  SdlPtr<SDL_Texture> overlay_texture_;
  uint64_t overlay_uploaded_ = 0;
  int overlay_w_ = 0;
  int overlay_h_ = 0;
  int message_w_ = 0;
  int message_h_ = 0;
  std::string message_text_;
  int sharp_w_ = 0;
  int sharp_h_ = 0;
  bool can_target_ = false;
  uint64_t uploaded_version_ = 0;
  IndexedSource source_;
};

std::unique_ptr<RendererScreen> StartRenderer(const Options& options, std::string& error) {
  SDL_Window* window = OpenWindow(options, error);
  if (window == nullptr) return nullptr;
  auto screen = std::make_unique<RendererScreen>(window, options);
  if (!screen->Start(error)) return nullptr;
  return screen;
}

}  // namespace

std::unique_ptr<Screen> StartGpuRenderer(const Options& options, std::string& error) {
  // A renderer the user named is used as asked. Without a GPU device any renderer would rasterise
  // on the CPU, so none is tried here (which also spares the time and the memory of starting one).
  const bool named = RendererNamed();
  if (!named && !HasGpuDevice()) return nullptr;
  std::unique_ptr<RendererScreen> screen = StartRenderer(options, error);
  if (screen && !named && DrawsOnTheCpu(screen->renderer())) return nullptr;
  return screen;
}

std::unique_ptr<Screen> StartAnyRenderer(const Options& options, std::string& error) {
  if (RendererNamed()) return nullptr;  // tried first, and refused
  return StartRenderer(options, error);
}

}  // namespace hosts
