// The window's messages ("paused", "volume 70 %", "scene 5 of 9"...): one at a time, drawn over
// the picture in the window's own layer, never into the presentation's screen, its screenshots or
// a recording. A message shows fully for a second, then fades out over half a second; a kept one
// ("paused" while the show stays paused) then stays, faintly, until it is let go. Drawn in
// the text screen's 8x16 cells, white on a dark translucent box, blown up by whole pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hosts {

// A message as pixels: 0xAARRGGBB with straight (not premultiplied) alpha.
struct OsdImage {
  int w = 0;
  int h = 0;
  std::vector<uint32_t> argb;
};

// The message drawn at `scale` window pixels per cell pixel, a line of cells for each of its
// lines (split at \n).
OsdImage DrawOsdMessage(const std::string& text, int scale);
// The scale for a picture `picture_h` pixels tall (a message's cells about 1/19 of its height).
int OsdScale(int picture_h);

class Osd {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Osd(bool enabled) : enabled_(enabled) {}

  // Replaces the message shown (nothing happens when messages are off).
  void Show(const std::string& text, Clock::time_point now = Clock::now());
  // Keeps `text` on faintly whenever no other message shows, until Keep("") lets it go; Show it
  // too for it to appear at full strength first.
  void Keep(const std::string& text);
  // The message and how opaque it is now, from 1 to 0; empty text when there is none.
  struct Now {
    std::string text;
    float opacity = 0;
  };
  Now At(Clock::time_point now) const;
  // Whether the window must draw again soon for the message to appear, fade or go.
  bool Changing(Clock::time_point now) const;

 private:
  bool enabled_;
  std::string text_;
  std::string kept_;
  Clock::time_point shown_at_{};
};

}  // namespace hosts
