// PNG bytes by hand: a PNG written chunk by chunk, for the files libpng itself would refuse to
// write, and the chunk checksum for changing a written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arttest {

// The CRC-32 of a chunk's type and data.
inline uint32_t PngCrc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A PNG assembled chunk by chunk, the image data stored uncompressed.
class RawPng {
 public:
  void Chunk(const char* type, const std::vector<uint8_t>& data) {
    Put32(uint32_t(data.size()));
    const size_t start = bytes_.size();
    bytes_.insert(bytes_.end(), type, type + 4);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    Put32(PngCrc(bytes_.data() + start, bytes_.size() - start));
  }
  // IHDR for width x height, bit depth 8, the given colour type.
  void Header(uint32_t width, uint32_t height, uint8_t colour_type) {
    std::vector<uint8_t> d;
    Append32(d, width);
    Append32(d, height);
    d.insert(d.end(), {8, colour_type, 0, 0, 0});
    Chunk("IHDR", d);
  }
  // IDAT holding `rows` (each with its filter byte) as one stored deflate block, then IEND.
  void Data(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z{0x78, 0x01, 0x01};
    const uint16_t n = uint16_t(raw.size());
    z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
    Append32(z, (b << 16) | a);
    Chunk("IDAT", z);
    Chunk("IEND", {});
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  static void Append32(std::vector<uint8_t>& d, uint32_t v) {
    d.insert(d.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  }
  void Put32(uint32_t v) { Append32(bytes_, v); }
  std::vector<uint8_t> bytes_{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
};

}  // namespace arttest
