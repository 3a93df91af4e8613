// The window and the drawing of each refresh in it. A screen is one of several drawing paths,
// tried in order when the window opens: the first whose start succeeds is used for the whole run.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "hosts/cli/Options.h"
#include "hosts/window/FrameSlot.h"
#include "hosts/window/Osd.h"
#include "hosts/window/WindowLayout.h"

namespace hosts {

class Screen {
 public:
  virtual ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Draws the refresh (the picture, the border, the black round them), the message over the
  // picture, and shows it.
  virtual void Draw(const FrameCopy& frame, const Osd::Now& message) = 0;
  // Which path draws, for --verbose.
  virtual const char* Description() const = 0;

  SDL_Window* window() const { return window_; }
  // Full screen on and off. Without a window manager to honour the request (X with no window
  // manager running), full screen is a borderless window of the display's size instead.
  void ToggleFullscreen();
  bool Fullscreen() const;
  // The window was resized, moved or shown again: its real size is asked for at the next draw.
  void WindowChanged() { real_size_known_ = false; }
  // An image of the window's own (the control bar) drawn over everything with its top-left at
  // (x, y) of the drawn area, from the next draw on; null takes it away. `version` changes
  // whenever its pixels do. The image must outlive its use.
  void SetOverlay(const OsdImage* image, int x, int y, uint64_t version) {
    overlay_ = image;
    overlay_x_ = x;
    overlay_y_ = y;
    overlay_version_ = version;
  }
  // The size of the area drawn in, as the last draw found it (0x0 before the first).
  int DrawnWidth() const { return drawn_w_; }
  int DrawnHeight() const { return drawn_h_; }

 protected:
  // Takes the window, which the screen destroys last.
  explicit Screen(SDL_Window* window);

  // The part of a drawable of w x h pixels (the surface, the renderer's output) that the window
  // really shows. Without a window manager a fullscreen request changes SDL's idea of the size
  // but not the window, whose top-left part alone is then seen.
  void ClipToRealSize(int& w, int& h);

  // The message's pixels for a picture at `picture` (cached while the text and the size stay),
  // and where they go: inside the picture's top-left corner, clipped to the picture.
  const OsdImage& MessageImage(const std::string& text, const Rect& picture);
  Rect MessagePlace(const Rect& picture) const;

  const OsdImage* overlay_ = nullptr;
  int overlay_x_ = 0;
  int overlay_y_ = 0;
  uint64_t overlay_version_ = 0;
  int drawn_w_ = 0;
  int drawn_h_ = 0;

 private:
  SDL_Window* window_;
  bool own_fullscreen_ = false;  // the borderless stand-in for full screen
  SDL_Rect windowed_ = {};       // where the window was before it
  bool real_size_known_ = false;
  int real_w_ = 0;  // 0: not known (no X11 window)
  int real_h_ = 0;
  std::string message_text_;
  int message_scale_ = 0;
  OsdImage message_;
};

// Opens the window with the first drawing path that starts; null with SDL's reason when none does.
std::unique_ptr<Screen> OpenScreen(const Options& options, std::string& error);

}  // namespace hosts
