// The half turn of Scene 6, pixel by pixel. It runs once a show, so it has no fast form.
#include "effects/kernels/Turn.h"

void TurnPicture(uint8_t* screen, const uint8_t* picture) {
  screen[0] = 0;
  for (uint32_t k = 1; k < 64000; ++k) screen[k] = picture[64000 - k];
}
