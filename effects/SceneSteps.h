// The steps several scenes take alike: the key test that ends a scene, and loading an image
// record's palette and pixels, or the tunnel's planes, from the resource file.
#pragma once

#include <cstdint>

#include "platform/Services.h"

constexpr uint8_t kFromStart = 0, kFromCurrent = 1;  // SeekFile's origins

// A key was pressed since the show began (KeyHit is set to 1 by the keyboard handler).
inline bool KeySet() { return KeyHit == 1; }

// Seeks to the palette of the record at `record` and reads it into PaletteBuffer and the record's
// first `count` pixels into `pixels`; nothing is uploaded.
void LoadRecord(uint32_t record, uint8_t* pixels, uint32_t count);
// Reads the tunnel's U plane into TableBuffer and its V plane into ImageBuffer.
void LoadTunnelPlanes();
// The same for the record whose header the file stands at: skips the header, then reads.
void LoadNextRecord(uint8_t* pixels, uint32_t count);
