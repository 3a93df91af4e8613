// The generated content of quorvint.dat, one painter per entry, and the whole file built from
// them. Every painter is deterministic: the same bytes on every machine and every run.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/art/paint/Colour.h"

namespace art {

// An image record's content: its palette and its pixels (320 x 200 or 256 x 256).
struct IndexedPicture {
  Palette palette;
  std::vector<uint8_t> pixels;
};

IndexedPicture PaintOpeningPicture();
IndexedPicture PaintOpeningWarpPicture();
IndexedPicture PaintSecondWarpPicture();
IndexedPicture PaintWarpWindowPicture();
IndexedPicture PaintFlipScenePicture();
IndexedPicture PaintFinalePicture();
IndexedPicture PaintFirstTexture();
IndexedPicture PaintSecondTexture();

// 128000 bytes: the U plane, then the V plane.
std::vector<uint8_t> MakeTunnelPlanes();
// 128000 bytes; pixel i of the word map reads bytes i and i+1.
std::vector<uint8_t> MakeWordMapTable();

// The whole resource file, kResourceFileBytes long.
std::vector<uint8_t> MakeResourceFile();

}  // namespace art
