// Scenes 3, 4 and 7: the whole screen repainted every frame from a 256x256 texture. Scene 3 runs
// the tunnel on the planes and texture that Scene 2 prefetched, its step set on rows 6, 18, 30 and
// 42; Scene 4 runs the word map, changing texture at order 12; Scene 7 reloads the tunnel with the
// second texture, draws it off screen and shows it whole, its step growing on those rows. Each
// frame is followed by the frame pacing, before the end tests.
#include <cstring>

#include "assets/ResourceLayout.h"
#include "assets/WorkBuffers.h"
#include "effects/SceneSteps.h"
#include "effects/Scenes.h"
#include "effects/TextureMap.h"
#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/Services.h"

constexpr uint16_t kTunnelForward = 0x0303;  // 3 columns and 3 rows on per frame
constexpr uint16_t kTunnelBack = 0xFD03;     // 3 columns on, 3 rows back
constexpr uint16_t kWordMapStep = 0x0204;

void RunTunnel() {
  SetBorderColour(255);
  UploadPalette(PaletteBuffer);  // the first texture's, as Scene 2 left it
  PrepareTunnel();               // the planes and the texture Scene 2 read
  for (;;) {
    // Four tests, each reading the row anew; they set the step, so a row lasting several frames
    // sets the same word on each.
    if (SongPosition.Row == 6) TunnelStep = kTunnelBack;
    if (SongPosition.Row == 18) TunnelStep = kTunnelForward;
    if (SongPosition.Row == 30) TunnelStep = kTunnelBack;
    if (SongPosition.Row == 42) TunnelStep = kTunnelForward;
    DrawTunnelFrame(Screen);
    TunnelOffset = static_cast<uint16_t>(TunnelOffset + TunnelStep);
    PaceFrame();
    if (SongPosition.OrderIndex == 8) return;
    if (KeySet()) return;
  }
}

void RunWordMap() {
  bool failed = false;
  EnableInterrupts();
  // The table in two reads, the second placed right behind what the first delivered.
  SeekFile(kWordMapTableOffset, kFromStart, failed);
  const uint32_t first = ReadFile(TableBuffer, kWordMapTableBytes / 2, failed);
  ReadFile(TableBuffer + first, kWordMapTableBytes / 2, failed);
  LoadNextRecord(TextureBuffer, kTexturePixels);  // the first texture's record follows the table
  UploadPalette(PaletteBuffer);
  PrepareWordMap();

  // The order-index tests stand before the frame, the key test after it.
  while (SongPosition.OrderIndex != 12) {
    DrawWordMapFrame();
    WordMapOffset = static_cast<uint16_t>(WordMapOffset + kWordMapStep);
    PaceFrame();
    if (KeySet()) return;
  }

  LoadRecord(kSecondTextureOffset, TextureBuffer, kTexturePixels);
  UploadPalette(PaletteBuffer);
  PrepareWordMap();
  for (;;) {
    if (SongPosition.OrderIndex == 16) return;
    DrawWordMapFrame();
    WordMapOffset = static_cast<uint16_t>(WordMapOffset + kWordMapStep);
    PaceFrame();
    if (KeySet()) return;
  }
}

void RunFastTunnel() {
  TunnelStep = kTunnelForward;
  LoadTunnelPlanes();
  LoadRecord(kSecondTextureOffset, TextureBuffer, kTexturePixels);
  UploadPalette(PaletteBuffer);
  PrepareTunnel();
  for (;;) {
    // Four tests, each reading the row anew; they add, so the step grows on every frame drawn
    // while the row is one of these.
    if (SongPosition.Row == 6) TunnelStep = static_cast<uint16_t>(TunnelStep + 3);
    if (SongPosition.Row == 18) TunnelStep = static_cast<uint16_t>(TunnelStep + 3);
    if (SongPosition.Row == 30) TunnelStep = static_cast<uint16_t>(TunnelStep + 3);
    if (SongPosition.Row == 42) TunnelStep = static_cast<uint16_t>(TunnelStep + 1);
    DrawTunnelFrame(AuxBuffer);
    std::memcpy(Screen, AuxBuffer, kPicturePixels);
    TunnelOffset = static_cast<uint16_t>(TunnelOffset + TunnelStep);
    PaceFrame();
    if (SongPosition.OrderIndex == 26) return;
    if (KeySet()) return;
  }
}
