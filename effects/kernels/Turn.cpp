// The half turn of Scene 6 in its three forms, and the choice between them.
#include "effects/kernels/Turn.h"

#include "effects/kernels/KernelPath.h"
#include "effects/kernels/TurnForms.h"

void TurnPictureLiteral(uint8_t* screen, const uint8_t* picture) {
  screen[0] = 0;
  for (uint32_t k = 1; k < 64000; ++k) screen[k] = picture[64000 - k];
}

void TurnPicturePortable(uint8_t* screen, const uint8_t* picture) {
  TurnPictureLiteral(screen, picture);
}

void TurnPictureVector(uint8_t* screen, const uint8_t* picture) {
  TurnPicturePortable(screen, picture);
}

void TurnPicture(uint8_t* screen, const uint8_t* picture) {
  switch (CurrentKernelPath()) {
    case KernelPath::kLiteral:
      TurnPictureLiteral(screen, picture);
      break;
    case KernelPath::kPortable:
      TurnPicturePortable(screen, picture);
      break;
    case KernelPath::kVector:
      TurnPictureVector(screen, picture);
      break;
  }
}
