// The two texture lookups of Scenes 3, 4 and 7. Each pixel's colour comes from a 256x256 texture
// addressed as one ring of 65536 texels, at an index from per-pixel tables plus a 16-bit scroll
// offset; all sums wrap modulo 65536.
#pragma once

#include <cstdint>

extern uint16_t TunnelOffset;   // 0 at program start; Scene 7 continues from Scene 3's value
extern uint16_t TunnelStep;     // 0x0303 at program start
extern uint16_t WordMapOffset;  // 0 at program start

// Copy the work buffers into the tables the fast kernels draw from: PrepareTunnel the planes and
// the texture, PrepareWordMap the texture alone. A scene calls its procedure after loading its
// data and before its first frame, and again after each new load; the frames in between draw what
// the buffers held then, so nothing else writes them meanwhile.
void PrepareTunnel();
void PrepareWordMap();

// One tunnel frame of 64000 pixels into `target` (the screen or AuxBuffer): the U plane in
// TableBuffer, the V plane in ImageBuffer, the texture in TextureBuffer, offset TunnelOffset.
void DrawTunnelFrame(uint8_t* target);
// One word-map frame into the screen: the table in TableBuffer read as overlapping little-endian
// words, the texture in TextureBuffer, offset WordMapOffset.
void DrawWordMapFrame();
