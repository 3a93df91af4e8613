// The separate forms behind TurnPicture, for the tests and the benchmarks. All give the same bytes.
#pragma once

#include <cstdint>

void TurnPictureLiteral(uint8_t* screen, const uint8_t* picture);   // byte by byte
void TurnPicturePortable(uint8_t* screen, const uint8_t* picture);  // 8 bytes per byte swap
void TurnPictureVector(uint8_t* screen, const uint8_t* picture);    // 16 bytes per shuffle (SSSE3)
