// The sine table, the warp phases shared by Scenes 2, 5 and 8, and one frame of a warp band.
#include "effects/SineWarp.h"

#include "effects/kernels/KernelPath.h"
#include "effects/kernels/SineWarpForms.h"
#include "platform/Services.h"

// Entry i is 151 + 13 sin(2 pi i / 256) rounded; written out so that every machine has the same
// table. No entry's exact value lies near a half, so the rounding is never in doubt.
const uint8_t SineTable[256] = {
    151, 151, 152, 152, 152, 153, 153, 153, 154, 154, 154, 154, 155, 155, 155, 156,  //
    156, 156, 157, 157, 157, 157, 158, 158, 158, 158, 159, 159, 159, 159, 160, 160,  //
    160, 160, 161, 161, 161, 161, 161, 162, 162, 162, 162, 162, 162, 163, 163, 163,  //
    163, 163, 163, 163, 163, 164, 164, 164, 164, 164, 164, 164, 164, 164, 164, 164,  //
    164, 164, 164, 164, 164, 164, 164, 164, 164, 164, 164, 164, 163, 163, 163, 163,  //
    163, 163, 163, 163, 162, 162, 162, 162, 162, 162, 161, 161, 161, 161, 161, 160,  //
    160, 160, 160, 159, 159, 159, 159, 158, 158, 158, 158, 157, 157, 157, 157, 156,  //
    156, 156, 155, 155, 155, 154, 154, 154, 154, 153, 153, 153, 152, 152, 152, 151,  //
    151, 151, 150, 150, 150, 149, 149, 149, 148, 148, 148, 148, 147, 147, 147, 146,  //
    146, 146, 145, 145, 145, 145, 144, 144, 144, 144, 143, 143, 143, 143, 142, 142,  //
    142, 142, 141, 141, 141, 141, 141, 140, 140, 140, 140, 140, 140, 139, 139, 139,  //
    139, 139, 139, 139, 139, 138, 138, 138, 138, 138, 138, 138, 138, 138, 138, 138,  //
    138, 138, 138, 138, 138, 138, 138, 138, 138, 138, 138, 138, 139, 139, 139, 139,  //
    139, 139, 139, 139, 140, 140, 140, 140, 140, 140, 141, 141, 141, 141, 141, 142,  //
    142, 142, 142, 143, 143, 143, 143, 144, 144, 144, 144, 145, 145, 145, 145, 146,  //
    146, 146, 147, 147, 147, 148, 148, 148, 148, 149, 149, 149, 150, 150, 150, 151,  //
};

WarpPhasesBytes WarpPhases = {0, 0, 0, 0};

void DrawSineWarpFrame(const WarpBand& band) {
  if (CurrentKernelPath() == KernelPath::kFast) {
    SineWarpFast(Screen, band, WarpPhases);
  } else {
    SineWarpLiteral(Screen, band, WarpPhases);
  }
  WarpPhases.p0 = static_cast<uint8_t>(WarpPhases.p0 - 1);
  WarpPhases.p1 = static_cast<uint8_t>(WarpPhases.p1 + 2);
  WarpPhases.p2 = static_cast<uint8_t>(WarpPhases.p2 - 3);
  WarpPhases.p3 = static_cast<uint8_t>(WarpPhases.p3 + 4);
}
