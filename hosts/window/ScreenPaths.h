// What the drawing paths of the screen share: how the window is opened, the colour table built
// from the DAC, the text screen drawn as a picture, and each path's start function.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/window/Screen.h"

namespace hosts {

// The window at its first size (--window-size, else the default), resizable, fullscreen with
// --fullscreen; null with SDL's reason.
SDL_Window* OpenWindow(const Options& options, std::string& error);

// A refresh as indexed pixels and the XRGB table for them. Most refreshes keep the DAC of the one
// before: the table is built again only when it changed, so a new picture costs the conversion
// alone.
class IndexedSource {
 public:
  // The frame's indexed picture (the graphics screen, or the text screen drawn as a picture) and
  // its size.
  const uint8_t* Picture(const FrameCopy& frame, int& w, int& h);
  const uint32_t* Lut(const FrameCopy& frame);

 private:
  std::array<uint8_t, 768> lut_dac_{};  // the DAC that lut_ was built from
  uint32_t lut_[256] = {};
  bool lut_built_ = false;
  std::vector<uint8_t> text_pixels_;
};

// Each path's start: the screen, or null (and no window left open) when the path does not suit
// this display. `error` says why when the display refused.
using ScreenStart = std::unique_ptr<Screen> (*)(const Options& options, std::string& error);

// An SDL renderer on a GPU, or the renderer named in SDL_RENDER_DRIVER.
std::unique_ptr<Screen> StartGpuRenderer(const Options& options, std::string& error);
// The picture scaled on the CPU straight into the window's own surface.
std::unique_ptr<Screen> StartSurface(const Options& options, std::string& error);
// Any renderer SDL has, a software rasteriser included.
std::unique_ptr<Screen> StartAnyRenderer(const Options& options, std::string& error);

}  // namespace hosts
