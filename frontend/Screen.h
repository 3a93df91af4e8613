// The window and the drawing of each refresh in it. A screen is one of several drawing paths,
// tried in order when the window opens: the first whose start succeeds is used for the whole run.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "frontend/FrameSlot.h"
#include "frontend/Options.h"

namespace frontend {

class Screen {
 public:
  virtual ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Draws the refresh (the picture, the border, the black round them) and shows it.
  virtual void Draw(const FrameCopy& frame) = 0;
  // Which path draws, for --verbose.
  virtual const char* Description() const = 0;

  SDL_Window* window() const { return window_; }
  void ToggleFullscreen();

 protected:
  // Takes the window, which the screen destroys last.
  explicit Screen(SDL_Window* window);

 private:
  SDL_Window* window_;
};

// Opens the window with the first drawing path that starts; null with SDL's reason when none does.
std::unique_ptr<Screen> OpenScreen(const Options& options, std::string& error);

}  // namespace frontend
