// Colour reduction of a true-colour image to 256 colours with dithering (libimagequant), for
// pictures handed to quorvint-pack as RGB PNGs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// `rgba`: width x height pixels of 4 bytes (alpha is composed over black). Writes width x height
// palette indices and a 768-byte palette of 6-bit components.
bool ReduceToPalette(int width, int height, const std::vector<uint8_t>& rgba,
                     std::vector<uint8_t>& pixels, std::vector<uint8_t>& palette,
                     std::string& error);

}  // namespace art
