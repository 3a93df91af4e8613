// The screen drawn without a renderer: the picture is converted to XRGB, scaled by SoftScale in one
// pass straight into the window's own surface (the window system's shared-memory picture, asked
// for with SDL_FRAMEBUFFER_ACCELERATION=0) and handed to the window system. The black and the
// border round the picture are painted again only when they change.
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "hosts/window/PaletteToRgb.h"
#include "hosts/window/ScreenPaths.h"
#include "hosts/window/SoftScale.h"
#include "hosts/window/WindowLayout.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

class SurfaceScreen final : public Screen {
 public:
  SurfaceScreen(SDL_Window* window, const Options& options) : Screen(window), options_(options) {}

  const char* Description() const override {
    return "drawn on the CPU into the window's surface (no GPU renderer)";
  }

  void Draw(const FrameCopy& frame, const Osd::Now& message) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window());
    if (surface == nullptr) return;
    if (frame.version != uploaded_version_ || rgb_.empty()) {
      const uint8_t* pixels = source_.Picture(frame, rgb_w_, rgb_h_);
      rgb_.resize(static_cast<size_t>(rgb_w_) * rgb_h_);
      PaletteToRgb(pixels, rgb_.size(), source_.Lut(frame), rgb_.data());
      uploaded_version_ = frame.version;
    }
    int shown_w = surface->w;
    int shown_h = surface->h;
    ClipToRealSize(shown_w, shown_h);
    const Layout layout =
        LayOut(shown_w, shown_h, options_.aspect, options_.scaling, options_.border);
    const Rect& p = layout.picture;
    const uint8_t* c = &frame.dac[3 * size_t{frame.border}];
    const Uint32 border =
        SDL_MapRGB(surface->format, machine::WidenDacComponent(c[0]),
                   machine::WidenDacComponent(c[1]), machine::WidenDacComponent(c[2]));
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const Background background = {surface, shown_w, shown_h, layout.border, border};
    if (!(background == background_)) {
      SDL_FillRect(surface, nullptr, black);
      if (layout.border.w > 0) {
        const SDL_Rect b = {layout.border.x, layout.border.y, layout.border.w, layout.border.h};
        SDL_FillRect(surface, &b, border);
      }
      background_ = background;
    }
    const bool inside = p.x >= 0 && p.y >= 0 && p.x + p.w <= shown_w && p.y + p.h <= shown_h;
    const bool xrgb = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (inside && xrgb) {
      if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
      auto* top_left = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                   p.y * surface->pitch) +
                       p.x;
      scaler_.Scale(rgb_.data(), rgb_w_, rgb_h_, top_left, surface->pitch / 4, p.w, p.h,
                    layout.scaling);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
      // A surface of another format, or a picture larger than the window: scaled apart, then
      // converted and clipped by SDL.
      scaled_.resize(static_cast<size_t>(p.w) * p.h);
      scaler_.Scale(rgb_.data(), rgb_w_, rgb_h_, scaled_.data(), p.w, p.w, p.h, layout.scaling);
      SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), p.w, p.h, 32,
                                                                p.w * 4, SDL_PIXELFORMAT_RGB888);
      if (picture == nullptr) return;
      SDL_Rect at = {p.x, p.y, p.w, p.h};
      SDL_BlitSurface(picture, nullptr, surface, &at);
      SDL_FreeSurface(picture);
    }
    if (message.opacity > 0 && xrgb) DrawMessage(surface, message, p, shown_w, shown_h);
    drawn_w_ = shown_w;
    drawn_h_ = shown_h;
    if (overlay_ != nullptr && xrgb) {
      // The bar lies over the black and the border too, which the next draw must paint again.
      Blend(surface, *overlay_, {overlay_x_, overlay_y_, overlay_->w, overlay_->h}, 256, shown_w,
            shown_h);
      background_ = {};
    }
    SDL_UpdateWindowSurface(window());
  }

 private:
  // The message blended over the picture (which the next draw paints again in full).
  void DrawMessage(SDL_Surface* surface, const Osd::Now& message, const Rect& picture, int shown_w,
                   int shown_h) {
    const OsdImage& image = MessageImage(message.text, picture);
    Blend(surface, image, MessagePlace(picture), static_cast<uint32_t>(message.opacity * 256),
          shown_w, shown_h);
  }

  // `image` blended at `at` (clipped to the shown area) at `opacity` of 256.
  static void Blend(SDL_Surface* surface, const OsdImage& image, Rect at, uint32_t opacity,
                    int shown_w, int shown_h) {
    at.w = std::min(at.w, shown_w - at.x);
    at.h = std::min(at.h, shown_h - at.y);
    if (at.x < 0 || at.y < 0 || at.w <= 0 || at.h <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    for (int y = 0; y < at.h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              (at.y + y) * surface->pitch) +
                  at.x;
      const uint32_t* from = image.argb.data() + static_cast<size_t>(y) * image.w;
      for (int x = 0; x < at.w; ++x) {
        const uint32_t a = ((from[x] >> 24) * opacity) >> 8;
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t s = (from[x] >> shift) & 0xFF;
          const uint32_t d = (row[x] >> shift) & 0xFF;
          mixed |= ((s * a + d * (255 - a) + 127) / 255) << shift;
        }
        row[x] = mixed;
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }

  // What lies under the picture, as last painted.
  struct Background {
    const SDL_Surface* surface = nullptr;
    int w = 0;
    int h = 0;
    Rect border;
    Uint32 colour = 0;
    bool operator==(const Background&) const = default;
  };

  const Options& options_;
  IndexedSource source_;
  uint64_t uploaded_version_ = 0;
  std::vector<uint32_t> rgb_;  // the picture in XRGB
  int rgb_w_ = 0;
  int rgb_h_ = 0;
  std::vector<uint32_t> scaled_;
  SoftScaler scaler_;
  Background background_;
};

}  // namespace

std::unique_ptr<Screen> StartSurface(const Options& options, std::string&) {
  if (std::getenv("SDL_RENDER_DRIVER") != nullptr) return nullptr;  // a renderer was asked for
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::string ignored;
  if (SDL_Window* window = OpenWindow(options, ignored)) {
    if (SDL_GetWindowSurface(window) != nullptr) {
      return std::make_unique<SurfaceScreen>(window, options);
    }
    SDL_DestroyWindow(window);
  }
  SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  return nullptr;
}

}  // namespace hosts
