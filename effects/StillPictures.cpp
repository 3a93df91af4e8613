// Scenes 6 and 9: whole pictures without animation. Scene 6 shows a picture, turns it half over
// at order 22 and ends at order 24. Scene 9 swaps the first module for the second (closing the
// resource file around the load, since the loader uses the same single current file), restarts
// the song position, shows the final picture and holds it until a key. The waits halt between
// their tests: the bytes they test change only in interrupt handlers.
#include <cstring>

#include "assets/ResourceLayout.h"
#include "assets/WorkBuffers.h"
#include "effects/SceneSteps.h"
#include "effects/Scenes.h"
#include "effects/kernels/Turn.h"
#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/Services.h"

// Loads a picture record into ImageBuffer, uploads its palette and copies it to the screen.
static void LoadAndShowPicture(uint32_t record) {
  LoadRecord(record, ImageBuffer, kPicturePixels);
  UploadPalette(PaletteBuffer);
  std::memcpy(Screen, ImageBuffer, kPicturePixels);
}

void RunFlipPicture() {
  SetBorderColour(0);
  LoadAndShowPicture(kFlipScenePictureOffset);
  for (;;) {
    if (KeySet()) return;
    if (SongPosition.OrderIndex == 22) break;
    Halt();
  }
  TurnPicture(Screen, ImageBuffer);
  for (;;) {
    if (KeySet()) return;
    if (SongPosition.OrderIndex == 24) return;
    Halt();
  }
}

void RunFinale() {
  bool failed = false;
  EnableInterrupts();
  CloseFile();
  StopPlayback();
  ShutdownDriver();
  SelectDriver(DetectSoundDevice());
  InitDriver();
  LoadModule(SecondModuleName);
  StartPlayback();
  // The loader and the start leave the first module's position: count from the new start.
  SongPosition.OrderIndex = 0;
  SongPosition.Row = 0;
  OpenFile(ResourceFileName, failed);
  LoadAndShowPicture(kFinalePictureOffset);
  while (!KeySet()) Halt();
}
