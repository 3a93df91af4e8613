// Unpacking a resource file into its entry files and packing such a folder back. Images travel
// as indexed PNGs with the exact palette, tables as greyscale PNGs (or raw .bin files for pack).
#include "tools/art/PackFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/ImageRecord.h"
#include "hosts/common/HelpText.h"
#include "hosts/posix/FileWrites.h"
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
  // For the tunnel planes this is the shape of one plane, not of the whole entry: EntryFileStems
  // gives two names and each file carries half of the bytes.
  height = entry.kind == EntryKind::kWordMapTable ? 400 : 200;
}

// Palette components above 63, counted over the whole file and told in one line.
struct HighComponents {
  size_t count = 0;
  // Each image adds its name at most once, after its palette has been counted, however many of its
  // components are high.
  std::vector<std::string> entries;
};

// Whether the name is free for a file or holds one (to be replaced): a folder or a pipe there is
// refused, so that nothing is written into it or waits on it.
bool CheckWritable(const fs::path& path, std::string& error) {
  // fs::status follows links, so a link is judged by what it leads to.
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular) {
    return true;
  }
  // Reached only for a name that is neither free nor a regular file, so the call is here for the
  // message it puts in the error.
  return CheckRegularFile(path, error);
}

// Writes one image entry as an indexed PNG. The pixel bytes go out unchanged as indices and only
// the palette is converted, from 6-bit to 8-bit components. A wrong header or a high component
// gives a warning and the work goes on; only a failed write stops it.
bool UnpackImage(std::span<const uint8_t> file, const Entry& entry, const fs::path& dir,
                 std::vector<std::string>& warnings, HighComponents& high, std::string& error) {
  const int width = EntryWidth(entry), height = EntryHeight(entry);
  if (!IsImageRecordHeader(EntryHeader(file, entry).data(), uint16_t(width), uint16_t(height))) {
    warnings.push_back(std::string(entry.name) + ": the header is not that of a " +
                       Size(width, height) + " record (the presentation ignores it; pack " +
                       "writes a correct one)");
  }
  std::span<const uint8_t> palette6 = EntryPalette(file, entry);
  std::vector<uint8_t> palette(768);
  const size_t high_before = high.count;
  for (size_t i = 0; i < 768; ++i) {
    // Counted on the raw byte, because the widened value no longer shows it: 70 is 64 + 6, so it
    // counts as high while only the 6 is kept.
    if (palette6[i] > 63) ++high.count;
    palette[i] = WidenComponent(palette6[i]);
  }
  if (high.count > high_before) high.entries.emplace_back(entry.name);
  std::span<const uint8_t> pixels = EntryPixels(file, entry);
  const fs::path png = dir / (std::string(entry.name) + ".png");
  if (!CheckWritable(png, error)) return false;
  return WritePng(png, width, height, std::vector<uint8_t>(pixels.begin(), pixels.end()), palette,
                  error);
}

// Cuts the table into equal parts, one for each file stem, in stem order. PackTable joins them in
// the same order, so the two must stay in step. With two stems, part is half the table: the first
// file takes bytes 0 to part - 1 and the second takes the rest.
bool UnpackTable(std::span<const uint8_t> file, const Entry& entry, const fs::path& dir,
                 std::string& error) {
  std::span<const uint8_t> bytes = EntryTable(file, entry);
  int width = 0, height = 0;
  TableShape(entry, width, height);
  const std::vector<std::string> stems = EntryFileStems(entry);
  const size_t part = bytes.size() / stems.size();
  for (size_t i = 0; i < stems.size(); ++i) {
    std::vector<uint8_t> plane(bytes.begin() + i * part, bytes.begin() + (i + 1) * part);
    const fs::path png = dir / (stems[i] + ".png");
    // The empty palette makes this a greyscale PNG, in which a pixel's value is the table byte
    // itself; ReadTablePart accepts no other kind of PNG.
    if (!CheckWritable(png, error) || !WritePng(png, width, height, plane, {}, error)) return false;
  }
  return true;
}

// Reads one image entry's PNG: an indexed one as it is, any other reduced to 256 colours.
bool PackImage(const fs::path& dir, const Entry& entry, std::vector<uint8_t>& file,
               std::string& error) {
  const std::string name = std::string(entry.name) + ".png";
  PngImage image;
  std::error_code code;
  // symlink_status sees the link itself, so a link that leads nowhere counts as present and
  // CheckRegularFile says what is wrong with it. A name that is absent altogether goes on to
  // ReadPng, which reports it.
  if (fs::exists(fs::symlink_status(dir / name, code)) && !CheckRegularFile(dir / name, error)) {
    return false;
  }
  if (!ReadPng(dir / name, image, error)) return false;
  const int width = EntryWidth(entry), height = EntryHeight(entry);
  if (image.width != width || image.height != height) {
    error = name + ": " + Size(image.width, image.height) + " pixels; " + std::string(entry.name) +
            " must be " + Size(width, height);
    return false;
  }
  // Starts at zero because an indexed PNG may have fewer than 256 colours: one with 16 fills 48
  // components and leaves the other 720 at 0.
  std::vector<uint8_t> palette(768, 0), pixels;
  if (image.kind == PngKind::kIndexed) {
    for (size_t i = 0; i < image.palette.size(); ++i)
      palette[i] = NarrowComponent(image.palette[i]);
    // The indices are kept as drawn, not renumbered, so an unpacked image packs back to the same
    // pixel bytes.
    pixels = std::move(image.pixels);
  } else {
    std::vector<uint8_t> rgba = image.pixels;
    if (image.kind == PngKind::kGray8) {
      // ReduceToPalette is given four bytes a pixel, so a grey value v becomes v, v, v, 255, which
      // is opaque.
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
  // Both branches end with one index per pixel and a palette of 768 components. The file is
  // touched only here, after every check on this image has passed.
  PutImage(file, entry, palette, pixels);
  return true;
}

// Reads one table file, STEM.png (8-bit greyscale) or STEM.bin, of exactly `bytes` bytes.
bool ReadTablePart(const fs::path& dir, const std::string& stem, const Entry& entry, int width,
                   int height, std::vector<uint8_t>& out, std::string& error) {
  const fs::path png = dir / (stem + ".png"), bin = dir / (stem + ".bin");
  // A link that cannot be followed is there too, and refused below as what it is.
  std::error_code code;
  const bool have_png = fs::exists(fs::symlink_status(png, code)),
             have_bin = fs::exists(fs::symlink_status(bin, code));
  const size_t bytes = size_t(width) * height;
  // With both present there is no telling which one holds the wanted table, so neither is
  // preferred.
  if (have_png && have_bin) {
    error = stem + ": both " + stem + ".png and " + stem + ".bin exist; keep one";
    return false;
  }
  if (have_bin) {
    if (!CheckRegularFile(bin, error)) return false;
    const uintmax_t size = fs::file_size(bin, code);
    // ReadWholeFile only sets an upper limit, so this is where a file that is too short is
    // refused. If the size cannot be had, the read goes ahead and reports its own error.
    if (!code && size != bytes) {
      error = stem + ".bin: " + std::to_string(size) + " bytes; " + stem + " must be " +
              std::to_string(bytes) + " bytes";
      return false;
    }
    return ReadWholeFile(bin, bytes, out, error);
  }
  if (!have_png) {
    error = std::string(entry.name) + ": neither " + stem + ".png nor " + stem + ".bin is in " +
            dir.string();
    return false;
  }
  PngImage image;
  if (!CheckRegularFile(png, error) || !ReadPng(png, image, error)) return false;
  if (image.width != width || image.height != height) {
    error = stem + ".png: " + Size(image.width, image.height) + " pixels; " + stem + " must be " +
            Size(width, height);
    return false;
  }
  // Indexed or colour pixels would not give the table bytes directly, so they are refused, not
  // converted.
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
  // The order matters as well as the names: the U plane is the first half of the entry's bytes and
  // the V plane the second.
  if (entry.kind == EntryKind::kTunnelPlanes) {
    return {std::string(entry.name) + "-U", std::string(entry.name) + "-V"};
  }
  return {std::string(entry.name)};
}

bool UnpackResourceFile(std::span<const uint8_t> file, const fs::path& dir,
                        std::vector<std::string>& warnings, std::string& error) {
  // Only a short file is refused; a longer one is accepted. This must come before the entries are
  // read out of the span.
  if (file.size() < kResourceFileBytes) {
    error = "the file holds " + std::to_string(file.size()) + " bytes; a resource file holds " +
            std::to_string(kResourceFileBytes);
    return false;
  }
  std::error_code code;
  fs::create_directories(dir, code);
  // An existing folder is fine, but a file of that name is not, so the kind is checked apart from
  // the creation. A failure of this query lands in the same code and is reported below.
  if (!code && !fs::is_directory(dir, code))
    code = std::make_error_code(std::errc::not_a_directory);
  if (code) {
    error = dir.string() + ": cannot be created: " + code.message();
    return false;
  }
  HighComponents high;
  for (const Entry& entry : kEntries) {
    const bool ok = IsImageRecord(entry) ? UnpackImage(file, entry, dir, warnings, high, error)
                                         : UnpackTable(file, entry, dir, error);
    // Stops at the first failure; files already written for earlier entries stay in the folder.
    if (!ok) return false;
  }
  if (high.count > 0) {
    std::string names;
    for (const std::string& name : high.entries) names += (names.empty() ? "" : ", ") + name;
    // One warning covers the whole file: 3 high components in one image and 2 in another are told
    // as 5, with both names.
    warnings.push_back(std::to_string(high.count) + " palette components above 63 (in " + names +
                       "); only their low six bits are kept");
  }
  return true;
}

// Fills an empty resource file entry by entry. On failure the output may already hold some
// entries, so a caller may use it only when this returns true.
bool PackFolder(const fs::path& dir, std::vector<uint8_t>& file, std::string& error) {
  std::error_code code;
  if (!fs::is_directory(dir, code)) {
    error = dir.string() + ": not a folder" + (code ? " (" + code.message() + ")" : "");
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

bool CheckRegularFile(const fs::path& path, std::string& error) {
  // Two codes, so that looking at the link itself cannot overwrite the reason the target could not
  // be reached, which the messages below need.
  std::error_code code, ignored;
  const fs::file_status target = fs::status(path, code);
  if (target.type() == fs::file_type::regular) return true;
  const bool link = fs::is_symlink(fs::symlink_status(path, ignored));
  std::string what;
  // Tested before the general error case, because a missing target sets the code too and would
  // otherwise get the less exact message.
  if (target.type() == fs::file_type::not_found) {
    what = link ? "is a link that leads nowhere" : "cannot be opened: " + code.message();
  } else if (code) {
    what = (link ? "is a link that cannot be followed (" : "cannot be opened (") + code.message() +
           ")";
  } else if (target.type() == fs::file_type::directory) {
    what = "is a folder, not a file";
  } else if (target.type() == fs::file_type::fifo) {
    what = "is a named pipe, not a file";
  } else if (target.type() == fs::file_type::character || target.type() == fs::file_type::block) {
    what = "is a device, not a file";
  } else {
    what = "is not a regular file";
  }
  error = path.string() + ": " + what;
  return false;
}

bool ReadWholeFile(const fs::path& path, size_t max_bytes, std::vector<uint8_t>& bytes,
                   std::string& error) {
  // Opened without waiting, then checked: a pipe or device is never read from.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path.string() + ": cannot be opened: " + strerror(errno);
    return false;
  }
  struct stat status = {};
  // Asks the open descriptor, not the path, so the file checked is the one that is read even if
  // the name is given to another in between.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    // Called for its more exact message. It returns true if the path now names a regular file, and
    // then the plain message is used.
    if (!CheckRegularFile(path, error)) return false;
    error = path.string() + ": is not a regular file";
    return false;
  }
  if (static_cast<uintmax_t>(status.st_size) > max_bytes) {
    close(fd);
    error = path.string() + ": " + std::to_string(status.st_size) + " bytes, more than the " +
            std::to_string(max_bytes) + " it may hold";
    return false;
  }
  bytes.assign(static_cast<size_t>(status.st_size), 0);
  size_t done = 0;
  for (;;) {
    // The buffer is full, so it gets one byte more to look for the end. With a limit of 100 and a
    // file of 100 bytes, the 101st is asked for: a read of 0 ends the loop with done at 100, while
    // a read of 1 makes done 101 and the file is refused below.
    if (done == bytes.size()) {
      // It may have grown since: one byte more says so.
      if (bytes.size() > max_bytes) break;
      bytes.push_back(0);
    }
    const ssize_t n = hosts::ReadRetrying(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // The message is made before close, which may change errno.
      error = path.string() + ": cannot be read: " + strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // Drops the extra byte asked for at the end, and the unread tail if the file shrank after its
  // size was taken.
  bytes.resize(done);
  if (done > max_bytes) {
    error = path.string() + ": more than the " + std::to_string(max_bytes) + " bytes it may hold";
    return false;
  }
  return true;
}

bool WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  // The check comes first and stops the write, so a folder or pipe of that name is never handed on
  // to be written.
  return CheckWritable(path, error) && hosts::WriteFileWhole(path, bytes, error);
}

// Gives the exit code to leave with, or -1 when there are two paths and the program should go on.
// Help is answered first, since the test below would refuse it as an option.
int CheckTwoPathArguments(int argc, char** argv, const std::string& usage) {
  if (const int code = hosts::AnswerHelp(argc, argv, usage); code >= 0) return code;
  // The count is tested first, so argv[1] and argv[2] are looked at only when they are there. A
  // path that begins with a dash has to be given as ./-name.
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  return -1;
}

}  // namespace art
