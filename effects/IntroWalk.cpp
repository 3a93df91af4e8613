// Scene 1: a 55x55 figure walks from column 260 to the left edge along rows 72 to 126, one pixel
// per display refresh, before the music starts. Each step is staged off screen and copied to the
// screen at the start of a vertical retrace, so the sprite changes in one short copy.
#include "effects/IntroWalk.h"

#include <cstring>

#include "assets/ResourceLayout.h"
#include "assets/SpriteFrames.h"
#include "effects/SceneSteps.h"
#include "effects/Scenes.h"
#include "platform/Services.h"

constexpr uint32_t kWalkStart = 23300;  // row 72, column 260
constexpr uint32_t kWalkEnd = 23040;    // row 72, column 0
constexpr int32_t kWalkCycle = 13;

uint32_t WalkPosition = 0;
int32_t WalkCounter = 0;
int WalkFrame = 1;
uint8_t StagingFrame[64000] = {};

int SelectWalkFrame(int32_t counter, int previous) {
  switch (counter) {
    case 1:
      return 1;
    case 4:
      return 2;
    case 7:
      return 3;
    case 10:
      return 2;
    default:
      return previous;
  }
}

void RunIntroWalk() {
  UploadPalette(SpriteFrame(1) + kRecordPaletteOffset);
  WalkPosition = kWalkStart;
  for (;;) {
    WalkFrame = SelectWalkFrame(WalkCounter, WalkFrame);
    const uint8_t* pixels = SpriteFrame(WalkFrame) + kRecordPixelsOffset;
    // The column just right of the sprite: the previous step's block reached it.
    for (uint32_t row = 0; row < kSpriteSide; ++row) {
      Screen[WalkPosition + kSpriteSide + kPictureWidth * row] = 0;
    }
    for (uint32_t row = 0; row < kSpriteSide; ++row) {
      std::memcpy(StagingFrame + WalkPosition + kPictureWidth * row, pixels + kSpriteSide * row,
                  kSpriteSide);
    }
    WaitRetrace();
    for (uint32_t row = 0; row < kSpriteSide; ++row) {
      const uint32_t offset = WalkPosition + kPictureWidth * row;
      std::memcpy(Screen + offset, StagingFrame + offset, kSpriteSide);
    }
    if (WalkPosition == kWalkEnd) return;
    --WalkPosition;
    if (WalkCounter < kWalkCycle) {
      ++WalkCounter;
    } else {
      WalkCounter = 1;
    }
    if (KeySet()) return;
  }
}
