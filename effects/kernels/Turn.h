// The half turn of Scene 6: the picture's bytes in reverse order, shifted one pixel to the right.
#pragma once

#include <cstdint>

// screen[0] = 0 and screen[k] = picture[64000 - k] for k = 1..63999. Reads only picture bytes 1
// to 63999; screen and picture must not overlap.
void TurnPicture(uint8_t* screen, const uint8_t* picture);
