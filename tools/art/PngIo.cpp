// PNG reading and writing on libpng. libpng reports errors by longjmp, so each part between
// setjmp and its end holds no object with a destructor: buffers are sized before it and live in
// the caller's frame.
#include "tools/art/PngIo.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace art {
namespace {

// Decodes PNGs into byte arrays of one or four bytes per pixel and encodes grey, indexed and RGB
// arrays back. Reading goes through OpenRegularFile, a signature check, ReadInfo and then
// ReadRows; both writers end in WriteAny, which prepares the row pointers for Write. Each of the
// three libpng phases sets its own jump target, because the previous one is dead once its function
// has returned. ErrorState carries the failure text from the libpng callback to the caller, which
// adds the path.
constexpr png_uint_32 kMaxSide = 4096;

struct ErrorState {
  char message[200] = {};
};

void OnError(png_structp png, png_const_charp message) {
  // The state lives in the frame of ReadPng or WriteAny, so the text outlives both the jump and
  // the destroyed png struct; text past 199 characters is cut.
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof state->message, "%s", message);
  // libpng requires that an error handler does not return; the jump makes the running phase's
  // setjmp give 1, and that phase returns false.
  png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to standard error.
void OnWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads the header and sets the transforms; returns false when libpng failed.
bool ReadInfo(png_structp png, png_infop info, FILE* file, png_uint_32& width, png_uint_32& height,
              PngKind& kind) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // ReadPng has already consumed the 8 signature bytes, so libpng must expect the first chunk
  // next.
  png_set_sig_bytes(png, 8);
  // Must precede png_read_info, which rejects larger sides while parsing the header. This bounds
  // the later pixel buffer to 4096 * 4096 * 4 = 67108864 bytes.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    kind = PngKind::kIndexed;
    // Spreads packed indices to one per byte without scaling them: a 5-pixel row at 4 bits takes 3
    // bytes in the file and 5 here.
    if (depth < 8) png_set_packing(png);
  } else if (color_type == PNG_COLOR_TYPE_GRAY && depth == 8 &&
             !png_get_valid(png, info, PNG_INFO_tRNS)) {
    kind = PngKind::kGray8;
  } else {
    // Grey that is not plain 8-bit also lands here, such as 16-bit grey or grey with a transparent
    // value, and is widened to the same four channels as colour.
    kind = PngKind::kRgba;
    if (depth == 16) png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(color_type & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  // Has to come before png_read_update_info, which settles the transforms; from then on
  // png_get_rowbytes reports the converted row size that ReadPng checks.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytep* rows, std::vector<uint8_t>& palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file cut off after its last row still fails.
  png_read_end(png, nullptr);
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) != 0) {
    // The entries belong to info and vanish when it is destroyed, hence the copy; entry 5 goes to
    // bytes 15 to 17.
    palette.resize(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
      palette[3 * i] = entries[i].red;
      palette[3 * i + 1] = entries[i].green;
      palette[3 * i + 2] = entries[i].blue;
    }
  }
  return true;
}

bool Write(png_structp png, png_infop info, FILE* file, int width, int height, int color_type,
           png_colorp palette, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) png_set_PLTE(png, info, palette, 256);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool WriteAny(const std::filesystem::path& path, int width, int height, int color_type,
              int bytes_per_pixel, const std::vector<uint8_t>& pixels, png_colorp palette,
              std::string& error) {
  // Checked before fopen, because "wb" would already have emptied an existing file. A 320 x 200
  // RGB image needs exactly 192000 bytes.
  if (pixels.size() != size_t(width) * height * bytes_per_pixel) {
    error = path.string() + ": pixel count does not match the size";
    return false;
  }
  File file(fopen(path.c_str(), "wb"));
  if (!file) {
    error = path.string() + ": cannot be created: " + strerror(errno);
    return false;
  }
  ErrorState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = path.string() + ": cannot start the PNG encoder";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // libpng's row type is not const, but writing only reads the pixels.
    rows[size_t(y)] = const_cast<png_bytep>(pixels.data()) + size_t(y) * width * bytes_per_pixel;
  }
  const bool ok = Write(png, info, file.get(), width, height, color_type, palette, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    error = path.string() + ": " + state.message;
    return false;
  }
  // The last bytes may still sit in the stdio buffer, so a full disk can show up only here;
  // FileCloser discards the result of fclose.
  if (fflush(file.get()) != 0) {
    error = path.string() + ": cannot be written: " + strerror(errno);
    return false;
  }
  return true;
}

// Opens `path` for reading when it is a regular file (links followed). It is opened without
// waiting and checked before anything is read, so a named pipe never holds the reader and a
// device (/dev/zero) is never read from.
File OpenRegularFile(const std::filesystem::path& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path.string() + ": cannot be opened: " + strerror(errno);
    return nullptr;
  }
  struct stat status = {};
  // Checks the open descriptor, not the path, so the file tested is the one read. If fstat fails,
  // the zeroed status falls through to the last message.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const char* what = S_ISDIR(status.st_mode)    ? "is a folder, not a file"
                       : S_ISFIFO(status.st_mode) ? "is a named pipe, not a file"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)
                           ? "is a device, not a file"
                           : "is not a regular file";
    close(fd);
    error = path.string() + ": " + what;
    return nullptr;
  }
  File file(fdopen(fd, "rb"));
  if (!file) {
    error = path.string() + ": cannot be opened: " + strerror(errno);
    // fdopen takes over the descriptor only on success. The error text is built first because
    // close may change errno.
    close(fd);
  }
  return file;
}

}  // namespace

bool ReadPng(const std::filesystem::path& path, PngImage& image, std::string& error) {
  File file = OpenRegularFile(path, error);
  if (!file) return false;
  png_byte signature[8] = {};
  if (fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = path.string() + ": not a PNG file";
    return false;
  }
  ErrorState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = path.string() + ": cannot start the PNG decoder";
    return false;
  }
  png_uint_32 width = 0, height = 0;
  PngKind kind = PngKind::kRgba;
  bool ok = ReadInfo(png, info, file.get(), width, height, kind);
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
  if (ok) {
    const size_t row_bytes = png_get_rowbytes(png, info);
    // The row pointers are spaced by row_bytes, so a layout other than one or four bytes per pixel
    // is refused before any row is decoded.
    const size_t expected = kind == PngKind::kRgba ? size_t(width) * 4 : size_t(width);
    if (row_bytes != expected) {
      snprintf(state.message, sizeof state.message, "unsupported pixel layout");
      ok = false;
    } else {
      pixels.resize(row_bytes * height);
      std::vector<png_bytep> rows(height);
      for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(y) * row_bytes;
      ok = ReadRows(png, info, rows.data(), palette);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    error = path.string() + ": damaged or unreadable PNG (" + state.message + ")";
    return false;
  }
  if (kind == PngKind::kIndexed && (palette.empty() || palette.size() > 256 * 3)) {
    error = path.string() + ": an indexed PNG needs a palette of 1 to 256 colours";
    return false;
  }
  // The result is filled in only after every check has passed, so a failed read leaves the
  // caller's image as it was.
  image.width = int(width);
  image.height = int(height);
  image.kind = kind;
  image.pixels = std::move(pixels);
  image.palette = std::move(palette);
  return true;
}

bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette,
              std::string& error) {
  if (palette.empty()) {
    return WriteAny(path, width, height, PNG_COLOR_TYPE_GRAY, 1, pixels, nullptr, error);
  }
  // Write passes a fixed count of 256 to libpng, so a shorter palette must be stopped here.
  if (palette.size() != 256 * 3) {
    error = path.string() + ": a palette of 256 entries is needed";
    return false;
  }
  png_color entries[256];
  for (int i = 0; i < 256; ++i) {
    entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  }
  return WriteAny(path, width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, entries, error);
}

bool WriteRgbPng(const std::filesystem::path& path, int width, int height,
                 const std::vector<uint8_t>& rgb, std::string& error) {
  return WriteAny(path, width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr, error);
}

}  // namespace art
