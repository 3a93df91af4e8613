// The PNG encoder on libpng, writing to a memory buffer. libpng reports errors by longjmp, so the
// part between setjmp and the end holds no object with a destructor; the row pointers and the
// text chunks live in the caller's frame.
#include "frontend/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace frontend {
namespace {

struct WriteState {
  std::vector<uint8_t>* out = nullptr;
  char error[200] = {};
};

void WriteBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + size);
}

void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Everything that may longjmp; returns false when libpng failed.
bool Encode(png_structp png, png_infop info, const IndexedImage& image, png_color* palette,
            png_text* texts, int text_count, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  if (text_count > 0) png_set_text(png, info, texts, text_count);
  // Palette images compress best unfiltered. Level 1 encodes the presentation's frames in about
  // three quarters of the time of level 3 for files some 5 % larger: the encoding is most of a
  // recording's work.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr || image.dac == nullptr) {
    error = "empty image";
    return false;
  }
  WriteState state;
  state.out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (png == nullptr) {
    error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot start the PNG encoder";
    return false;
  }
  png_set_write_fn(png, &state, WriteBytes, Flush);

  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = WidenDacComponent(image.dac[3 * i]);
    palette[i].green = WidenDacComponent(image.dac[3 * i + 1]);
    palette[i].blue = WidenDacComponent(image.dac[3 * i + 2]);
  }
  std::vector<png_text> texts(image.text.size());
  for (size_t i = 0; i < image.text.size(); ++i) {
    texts[i] = {};
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(image.text[i].first.c_str());
    texts[i].text = const_cast<char*>(image.text[i].second.c_str());
    texts[i].text_length = image.text[i].second.size();
  }
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(image.pixels + static_cast<size_t>(y) * image.width);
  }
  const bool ok =
      Encode(png, info, image, palette, texts.data(), static_cast<int>(texts.size()), rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    error = std::string("PNG encoder: ") + state.error;
    out.clear();
  }
  return ok;
}

}  // namespace frontend
