// quorvint-web-make-data DIR: writes text-cells.bin, through which the web page shows text as the
// native hosts do, read back from their own text screen so the two cannot differ: the glyph rows
// of every character code and the colours of every attribute (RenderTextScreen and its font).
// (The page's keys need no file: the core takes them by USB usage with the floor's tables.)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/common/HelpText.h"
#include "hosts/picture/TextScreen.h"
#include "hosts/web/Picture.h"

namespace {

constexpr int kCells = 80 * 25;
constexpr uint8_t kWhiteOnBlack = 0x0F;

// Each cell: its character and attribute. Cells 0 to 255 hold every character in white on
// black, 256 to 511 a blank and 512 to 767 a '#' in every attribute.
web::TextCells ReadCells() {
  std::vector<uint8_t> text(2 * kCells, 0);
  for (int i = 0; i < 256; ++i) {
    text[2 * i] = static_cast<uint8_t>(i);
    text[2 * i + 1] = kWhiteOnBlack;
    text[2 * (256 + i)] = ' ';
    text[2 * (256 + i) + 1] = static_cast<uint8_t>(i);
    text[2 * (512 + i)] = '#';
    text[2 * (512 + i) + 1] = static_cast<uint8_t>(i);
  }
  std::vector<uint8_t> picture(size_t{hosts::kTextPictureWidth} * hosts::kTextPictureHeight);
  hosts::RenderTextScreen(text.data(), picture.data());
  const auto pixel = [&](int cell, int x, int y) {
    const int row = (cell / 80) * web::kGlyphRows + y;
    return picture[static_cast<size_t>(row) * hosts::kTextPictureWidth +
                   (cell % 80) * web::kCellWidth + x];
  };
  web::TextCells cells;
  for (int a = 0; a < 256; ++a) cells.background[a] = pixel(256 + a, 0, 0);
  // The foreground shows where a white-on-black '#' is not black.
  for (int a = 0; a < 256; ++a) {
    cells.foreground[a] = cells.background[a];
    for (int p = 0; p < web::kCellWidth * web::kGlyphRows; ++p) {
      const int x = p % web::kCellWidth, y = p / web::kCellWidth;
      if (pixel(512 + kWhiteOnBlack, x, y) != cells.background[kWhiteOnBlack]) {
        cells.foreground[a] = pixel(512 + a, x, y);
        break;
      }
    }
  }
  for (int c = 0; c < 256; ++c) {
    for (int y = 0; y < web::kGlyphRows; ++y) {
      uint8_t bits = 0;
      for (int x = 0; x < web::kCellWidth; ++x) {
        if (pixel(c, x, y) == cells.foreground[kWhiteOnBlack]) bits |= 0x80 >> x;
      }
      cells.glyphs[c][y] = bits;
    }
  }
  return cells;
}

bool Write(const std::filesystem::path& path, const void* bytes, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

constexpr const char* kUsage =
    "usage: quorvint-web-make-data DIR\n"
    "Writes the web page's text cells (text-cells.bin) into DIR, which is created when\n"
    "missing.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (const int code = hosts::AnswerHelp(argc, argv, kUsage); code >= 0) return code;
  if (argc != 2 || first.empty() || first[0] == '-') {
    // An empty folder name would write into the current folder, an option into a folder named
    // after it.
    if (argc == 2 && first.empty()) {
      std::fprintf(stderr, "quorvint-web-make-data: the folder name is empty\n");
    } else if (argc == 2) {
      std::fprintf(stderr,
                   "quorvint-web-make-data: unknown option %s (a folder whose name "
                   "starts with '-' is written ./%s)\n",
                   first.c_str(), first.c_str());
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!hosts::TextFontAvailable()) {
    std::fprintf(stderr, "quorvint-web-make-data: the text screen's font is missing\n");
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "quorvint-web-make-data: cannot make the folder %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  const std::vector<uint8_t> cells = web::WriteTextCells(ReadCells());
  if (!Write(dir / "text-cells.bin", cells.data(), cells.size())) {
    std::fprintf(stderr, "quorvint-web-make-data: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
