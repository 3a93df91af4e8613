// The scenes' loads from the resource file: one seek, then two reads.
#include "effects/SceneSteps.h"

#include "assets/ResourceLayout.h"
#include "assets/WorkBuffers.h"

void LoadRecord(uint32_t record, uint8_t* pixels, uint32_t count) {
  bool failed = false;
  SeekFile(PaletteOf(record), kFromStart, failed);
  ReadFile(PaletteBuffer, kPaletteBytes, failed);
  // No second seek: the pixels lie right behind the palette, so the two reads must keep this
  // order.
  ReadFile(pixels, count, failed);
}

void LoadTunnelPlanes() {
  bool failed = false;
  SeekFile(kTunnelPlanesOffset, kFromStart, failed);
  ReadFile(TableBuffer, kTunnelPlaneBytes, failed);
  // Continues where the U plane ended; any picture held in ImageBuffer is overwritten.
  ReadFile(ImageBuffer, kTunnelPlaneBytes, failed);
}

void LoadNextRecord(uint8_t* pixels, uint32_t count) {
  bool failed = false;
  // Counts from the current position, so the caller's last read must have ended exactly at the
  // header.
  SeekFile(kRecordHeaderBytes, kFromCurrent, failed);
  ReadFile(PaletteBuffer, kPaletteBytes, failed);
  ReadFile(pixels, count, failed);
}
