// Scene 1's program-wide state and its frame selection, for the scene itself and for tests.
#pragma once

#include <cstdint>

extern uint32_t WalkPosition;  // screen offset of the sprite's top-left pixel; set on entry
extern int32_t WalkCounter;    // 0 at program start, then cycling 1 to 13
extern int WalkFrame;          // the SpriteFrame drawn (1 to 3); SpriteFrame 1 at program start
extern uint8_t StagingFrame[64000];  // off-screen frame laid out like the screen; all 0 at start

// The SpriteFrame for a frame whose counter reads `counter`, when the frame before drew
// `previous`: 1, 4, 7 and 10 switch to SpriteFrame 1, 2, 3 and 2; every other value keeps it.
int SelectWalkFrame(int32_t counter, int previous);
