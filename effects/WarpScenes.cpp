// Scenes 2, 5 and 8: the sine-warp band over a source picture. Scene 2 shows its opening picture
// until row 25, loads the band's source and prefetches Scene 3's planes and texture; Scene 5 warps
// a band of its own picture; Scene 8 warps a window whose slice moves down the picture at orders
// 28, 30 and 32, until the song wraps to order 0. Each band frame is followed by the frame pacing;
// the end tests come after it, so the frame a scene ends on has been shown.
#include "effects/WarpScenes.h"

#include <cstring>

#include "assets/ResourceLayout.h"
#include "assets/WorkBuffers.h"
#include "effects/SceneSteps.h"
#include "effects/Scenes.h"
#include "effects/SineWarp.h"
#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/Services.h"

uint32_t WarpWindowBase = 0;

// Less-than tests on the song position compare signed bytes: 128 and up count as below.
static bool Below(uint8_t value, int8_t limit) { return static_cast<int8_t>(value) < limit; }

static void ClearScreen() { std::memset(Screen, 0, kPicturePixels); }

void RunOpeningWarp() {
  bool failed = false;
  EnableInterrupts();
  SeekFile(PaletteOf(kOpeningPictureOffset), kFromStart, failed);
  ClearScreen();
  ReadFile(PaletteBuffer, kPaletteBytes, failed);
  ReadFile(ImageBuffer, kPicturePixels, failed);
  UploadPalette(PaletteBuffer);
  std::memcpy(Screen, ImageBuffer, kPicturePixels);

  // The still picture stays until row 25; the order index plays no part.
  for (;;) {
    if (KeySet()) return;
    if (!Below(SongPosition.Row, 25)) break;
    Halt();
  }

  LoadNextRecord(AuxBuffer, kPicturePixels);  // the opening warp picture's record is next
  UploadPalette(PaletteBuffer);

  // Scene 3's data: the two tunnel planes and the first texture with its palette, not uploaded.
  LoadTunnelPlanes();
  LoadRecord(kFirstTextureOffset, TextureBuffer, kTexturePixels);

  const WarpBand band = {55, 74, AuxBuffer, 17600, 20};
  for (;;) {
    DrawSineWarpFrame(band);
    PaceFrame();
    if (KeySet()) return;
    if (!Below(SongPosition.OrderIndex, 4)) return;
  }
}

void RunSecondWarp() {
  SetBorderColour(0);
  LoadRecord(kSecondWarpPictureOffset, ImageBuffer, kPicturePixels);
  UploadPalette(PaletteBuffer);
  ClearScreen();

  const WarpBand band = {45, 104, ImageBuffer, 13440, 20};
  for (;;) {
    DrawSineWarpFrame(band);
    PaceFrame();
    if (KeySet()) return;
    if (!Below(SongPosition.OrderIndex, 20)) return;
  }
}

void RunWarpWindow() {
  EnableInterrupts();
  SetBorderColour(0);
  LoadRecord(kWarpWindowPictureOffset, ImageBuffer, kPicturePixels);
  UploadPalette(PaletteBuffer);
  WarpWindowBase = 0;
  ClearScreen();

  for (;;) {
    // The slice moves on the first frame that begins while the row is 0 at orders 28, 30 and 32;
    // the order index and the row are read one after the other.
    if (SongPosition.OrderIndex == 28) {
      if (SongPosition.Row == 0) WarpWindowBase = 16000;
    } else if (SongPosition.OrderIndex == 30) {
      if (SongPosition.Row == 0) WarpWindowBase = 32000;
    } else if (SongPosition.OrderIndex == 32) {
      if (SongPosition.Row == 0) WarpWindowBase = 46720;
    }
    DrawSineWarpFrame({75, 50, ImageBuffer, WarpWindowBase, 40});
    PaceFrame();
    if (SongPosition.OrderIndex == 0) return;
    if (KeySet()) return;
  }
}
