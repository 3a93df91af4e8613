// The closing text printed on the DOS console after the return to text mode: twenty lines, each
// ended by CR LF, then the "$" that ends it for DOS. Every line but the two empty ones is 73
// characters: its text centred for 80 columns, padded with spaces.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kEndTextBytes = 1355;
constexpr uint32_t kEndTextLines = 20;
constexpr uint32_t kEndTextLineWidth = 73;  // characters before CR LF on a line that is not empty

// The block as built into the program.
extern const std::array<char, kEndTextBytes> EndTextBlock;
// Its copy in the program image, where DOS can read it; null until PlaceEndText.
extern const char* EndText;

// Copies the block into the program image. Part of program load.
void PlaceEndText();
