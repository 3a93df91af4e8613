// Unpacking a resource file into its entry files and packing such a folder back. Images travel
// as indexed PNGs with the exact palette, tables as greyscale PNGs (or raw .bin files for pack).
#include "tools/art/PackFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "assets/ImageRecord.h"
#include "tools/art/PngIo.h"
#include "tools/art/Reduce.h"

namespace art {
namespace {

namespace fs = std::filesystem;

std::string Size(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Width and height of one table file's greyscale image.
void TableShape(const Entry& entry, int& width, int& height) {
  width = kPictureWidth;
  height = entry.kind == EntryKind::kWordMapTable ? 400 : 200;
}

bool UnpackImage(std::span<const uint8_t> file, const Entry& entry, const fs::path& dir,
                 std::vector<std::string>& warnings, std::string& error) {
  const int width = EntryWidth(entry), height = EntryHeight(entry);
  if (!IsImageRecordHeader(EntryHeader(file, entry).data(), uint16_t(width), uint16_t(height))) {
    warnings.push_back(std::string(entry.name) + ": the header is not that of a " +
                       Size(width, height) + " record (the presentation ignores it; pack " +
                       "writes a correct one)");
  }
  std::span<const uint8_t> palette6 = EntryPalette(file, entry);
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < 768; ++i) {
    if (palette6[i] > 63) {
      warnings.push_back(std::string(entry.name) + ": palette component " + std::to_string(i) +
                         " is above 63; only its low six bits are kept");
    }
    palette[i] = WidenComponent(palette6[i]);
  }
  std::span<const uint8_t> pixels = EntryPixels(file, entry);
  return WritePng(dir / (std::string(entry.name) + ".png"), width, height,
                  std::vector<uint8_t>(pixels.begin(), pixels.end()), palette, error);
}

bool UnpackTable(std::span<const uint8_t> file, const Entry& entry, const fs::path& dir,
                 std::string& error) {
  std::span<const uint8_t> bytes = EntryTable(file, entry);
  int width = 0, height = 0;
  TableShape(entry, width, height);
  const std::vector<std::string> stems = EntryFileStems(entry);
  const size_t part = bytes.size() / stems.size();
  for (size_t i = 0; i < stems.size(); ++i) {
    std::vector<uint8_t> plane(bytes.begin() + i * part, bytes.begin() + (i + 1) * part);
    if (!WritePng(dir / (stems[i] + ".png"), width, height, plane, {}, error)) return false;
  }
  return true;
}

// Reads one image entry's PNG: an indexed one as it is, any other reduced to 256 colours.
bool PackImage(const fs::path& dir, const Entry& entry, std::vector<uint8_t>& file,
               std::string& error) {
  const std::string name = std::string(entry.name) + ".png";
  PngImage image;
  if (!ReadPng(dir / name, image, error)) return false;
  const int width = EntryWidth(entry), height = EntryHeight(entry);
  if (image.width != width || image.height != height) {
    error = name + ": " + Size(image.width, image.height) + " pixels; " + std::string(entry.name) +
            " must be " + Size(width, height);
    return false;
  }
  std::vector<uint8_t> palette(768, 0), pixels;
  if (image.kind == PngKind::kIndexed) {
    for (size_t i = 0; i < image.palette.size(); ++i)
      palette[i] = NarrowComponent(image.palette[i]);
    pixels = std::move(image.pixels);
  } else {
    std::vector<uint8_t> rgba = image.pixels;
    if (image.kind == PngKind::kGray8) {
      rgba.resize(image.pixels.size() * 4);
      for (size_t i = 0; i < image.pixels.size(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = image.pixels[i];
        rgba[4 * i + 3] = 255;
      }
    }
    if (!ReduceToPalette(width, height, rgba, pixels, palette, error)) {
      error = name + ": " + error;
      return false;
    }
  }
  PutImage(file, entry, palette, pixels);
  return true;
}

// Reads one table file, STEM.png (8-bit greyscale) or STEM.bin, of exactly `bytes` bytes.
bool ReadTablePart(const fs::path& dir, const std::string& stem, const Entry& entry, int width,
                   int height, std::vector<uint8_t>& out, std::string& error) {
  const fs::path png = dir / (stem + ".png"), bin = dir / (stem + ".bin");
  const bool have_png = fs::exists(png), have_bin = fs::exists(bin);
  const size_t bytes = size_t(width) * height;
  if (have_png && have_bin) {
    error = stem + ": both " + stem + ".png and " + stem + ".bin exist; keep one";
    return false;
  }
  if (have_bin) {
    if (!ReadWholeFile(bin, out, error)) return false;
    if (out.size() != bytes) {
      error = stem + ".bin: " + std::to_string(out.size()) + " bytes; " + stem + " must be " +
              std::to_string(bytes) + " bytes";
      return false;
    }
    return true;
  }
  if (!have_png) {
    error = std::string(entry.name) + ": neither " + stem + ".png nor " + stem + ".bin is in " +
            dir.string();
    return false;
  }
  PngImage image;
  if (!ReadPng(png, image, error)) return false;
  if (image.width != width || image.height != height) {
    error = stem + ".png: " + Size(image.width, image.height) + " pixels; " + stem + " must be " +
            Size(width, height);
    return false;
  }
  if (image.kind != PngKind::kGray8) {
    error = stem + ".png: must be an 8-bit greyscale PNG, one byte of the table per pixel";
    return false;
  }
  out = std::move(image.pixels);
  return true;
}

bool PackTable(const fs::path& dir, const Entry& entry, std::vector<uint8_t>& file,
               std::string& error) {
  int width = 0, height = 0;
  TableShape(entry, width, height);
  std::vector<uint8_t> bytes;
  for (const std::string& stem : EntryFileStems(entry)) {
    std::vector<uint8_t> part;
    if (!ReadTablePart(dir, stem, entry, width, height, part, error)) return false;
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  PutTable(file, entry, bytes);
  return true;
}

}  // namespace

std::vector<std::string> EntryFileStems(const Entry& entry) {
  if (entry.kind == EntryKind::kTunnelPlanes) {
    return {std::string(entry.name) + "-U", std::string(entry.name) + "-V"};
  }
  return {std::string(entry.name)};
}

bool UnpackResourceFile(std::span<const uint8_t> file, const fs::path& dir,
                        std::vector<std::string>& warnings, std::string& error) {
  if (file.size() < kResourceFileBytes) {
    error = "the file holds " + std::to_string(file.size()) + " bytes; a resource file holds " +
            std::to_string(kResourceFileBytes);
    return false;
  }
  std::error_code code;
  fs::create_directories(dir, code);
  if (code) {
    error = dir.string() + ": cannot be created: " + code.message();
    return false;
  }
  for (const Entry& entry : kEntries) {
    const bool ok = IsImageRecord(entry) ? UnpackImage(file, entry, dir, warnings, error)
                                         : UnpackTable(file, entry, dir, error);
    if (!ok) return false;
  }
  return true;
}

bool PackFolder(const fs::path& dir, std::vector<uint8_t>& file, std::string& error) {
  if (!fs::is_directory(dir)) {
    error = dir.string() + ": not a folder";
    return false;
  }
  file = EmptyResourceFile();
  for (const Entry& entry : kEntries) {
    const bool ok = IsImageRecord(entry) ? PackImage(dir, entry, file, error)
                                         : PackTable(dir, entry, file, error);
    if (!ok) return false;
  }
  return true;
}

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot be opened: " + strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path.string() + ": cannot be read";
    return false;
  }
  return true;
}

bool WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = path.string() + ": cannot be created: " + strerror(errno);
    return false;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    error = path.string() + ": cannot be written";
    return false;
  }
  return true;
}

int CheckTwoPathArguments(int argc, char** argv, const char* usage) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  return -1;
}

}  // namespace art
