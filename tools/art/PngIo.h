// Reading and writing the PNG files that quorvint-pack and quorvint-unpack exchange: 8-bit
// indexed images (with their palette as 8-bit components), 8-bit greyscale images, and anything
// else read as 8-bit RGBA for colour reduction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace art {

enum class PngKind {
  kIndexed,  // pixels are palette indices; `palette` holds 3 bytes per entry
  kGray8,    // an 8-bit greyscale image without alpha: one byte per pixel
  kRgba,     // every other kind, as 4 bytes per pixel
};

struct PngImage {
  int width = 0;
  int height = 0;
  PngKind kind = PngKind::kRgba;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // kIndexed only: red, green, blue per entry, 1 to 256 entries
};

// Reads `path`. False, with a one-line reason that names the path, when it is missing, not a
// regular file (a pipe or a device is refused before anything is read), not a PNG, damaged, or
// larger than 4096 x 4096.
bool ReadPng(const std::filesystem::path& path, PngImage& image, std::string& error);

// Writes an 8-bit indexed PNG (palette: 3 bytes per entry, 256 entries) or, with an empty
// palette, an 8-bit greyscale PNG. The same input always gives the same bytes.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette,
              std::string& error);

// Writes an 8-bit RGB PNG (3 bytes per pixel); used by the preview tool.
bool WriteRgbPng(const std::filesystem::path& path, int width, int height,
                 const std::vector<uint8_t>& rgb, std::string& error);

}  // namespace art
