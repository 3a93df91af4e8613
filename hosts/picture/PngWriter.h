// Indexed PNG images in memory: 8-bit palette pixels, a PLTE built from the DAC's 6-bit colours,
// and tEXt entries. Used for the recorder's frames and the window's screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hosts {

struct IndexedImage {
  int width = 0;
  int height = 0;
  const uint8_t* pixels = nullptr;  // width * height palette indices, row by row
  const uint8_t* dac = nullptr;     // 768 bytes, 6-bit components
  std::vector<std::pair<std::string, std::string>> text;  // tEXt keyword and value
};

// Encodes `image` into `out` (replacing its contents). The same image always gives the same bytes.
// False, with a reason, when the encoder fails.
bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& out, std::string& error);

}  // namespace hosts
