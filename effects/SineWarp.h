// The sine warp shared by Scenes 2, 5 and 8: a full-width band redrawn from a source picture, each
// pixel displaced by the sum of four SineTable values and a constant. The four phases live for the
// whole run and carry over from scene to scene.
#pragma once

#include <cstdint>

extern const uint8_t SineTable[256];  // 151 + 13 sin(2 pi i / 256), rounded

struct WarpPhasesBytes {
  uint8_t p0, p1, p2, p3;
};
extern WarpPhasesBytes WarpPhases;  // all 0 at program load

struct WarpBand {
  uint32_t TopRow;        // first screen row
  uint16_t Rows;          // at least 1
  const uint8_t* Source;  // a 320x200 picture
  uint32_t SourceBase;
  uint32_t AddedConstant;  // 20 or 40
};

// Draws one frame of the band straight into the screen, then advances WarpPhases.
void DrawSineWarpFrame(const WarpBand& band);
