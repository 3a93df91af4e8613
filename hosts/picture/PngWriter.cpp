// The PNG encoder: the chunks written by hand around one IDAT that libdeflate compresses at its
// fastest level. Palette pictures compress best unfiltered, so every row carries filter type 0.
// Each thread keeps a compressor of its own, made on first use: the recorder's workers encode
// thousands of frames each, and a compressor costs more to make than a frame does to compress.
#include "hosts/picture/PngWriter.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "machine/Machine.h"

namespace hosts {
namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// Level 1 is the fastest, and on the presentation's frames it also comes out smaller than the
// fastest levels of other deflate encoders: the encoding is most of a recording's work.
libdeflate_compressor* ThreadCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(1));
  return compressor.get();
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 4);
}

// A chunk: length, type, data, and the CRC of type and data. `fill` appends exactly `size` bytes
// of data to `out`.
template <typename Fill>
void PutChunk(std::vector<uint8_t>& out, const char* type, size_t size, Fill fill) {
  Put32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  fill(out);
  Put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  PutChunk(out, type, size, [&](std::vector<uint8_t>& o) { o.insert(o.end(), data, data + size); });
}

}  // namespace

bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr || image.dac == nullptr) {
    error = "empty image";
    return false;
  }
  libdeflate_compressor* compressor = ThreadCompressor();
  if (compressor == nullptr) {
    error = "cannot start the PNG encoder";
    return false;
  }
  const size_t width = static_cast<size_t>(image.width);
  const size_t height = static_cast<size_t>(image.height);

  // The rows, each behind its filter byte (0: none).
  thread_local std::vector<uint8_t> raw;
  raw.resize(height * (width + 1));
  for (size_t y = 0; y < height; ++y) {
    raw[y * (width + 1)] = 0;
    std::memcpy(&raw[y * (width + 1) + 1], image.pixels + y * width, width);
  }

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  // 8 bits, palette colour, deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, 3, 0, 0, 0});
  PutChunk(out, "IHDR", header.data(), header.size());

  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = machine::WidenDacComponent(image.dac[i]);
  PutChunk(out, "PLTE", palette, sizeof palette);

  for (const auto& entry : image.text) {
    // Named references, not a structured binding: clang 14 lets no lambda capture one.
    const std::string& keyword = entry.first;
    const std::string& value = entry.second;
    if (keyword.empty() || keyword.size() > 79 || keyword.find('\0') != std::string::npos) {
      error = "PNG encoder: bad text keyword '" + keyword + "'";
      out.clear();
      return false;
    }
    PutChunk(out, "tEXt", keyword.size() + 1 + value.size(), [&](std::vector<uint8_t>& o) {
      o.insert(o.end(), keyword.begin(), keyword.end());
      o.push_back(0);
      o.insert(o.end(), value.begin(), value.end());
    });
  }

  // The IDAT's length is known only after compressing into the space behind its type.
  const size_t bound = libdeflate_zlib_compress_bound(compressor, raw.size());
  const size_t length_at = out.size();
  Put32(out, 0);
  const size_t type_at = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  out.resize(type_at + 4 + bound);
  const size_t packed =
      libdeflate_zlib_compress(compressor, raw.data(), raw.size(), out.data() + type_at + 4, bound);
  if (packed == 0) {
    error = "PNG encoder: the picture did not compress";
    out.clear();
    return false;
  }
  out.resize(type_at + 4 + packed);
  for (int i = 0; i < 4; ++i) out[length_at + i] = static_cast<uint8_t>(packed >> (24 - 8 * i));
  Put32(out, libdeflate_crc32(0, out.data() + type_at, 4 + packed));

  PutChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace hosts
