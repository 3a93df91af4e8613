// Screenshot names and writing. The file is opened exclusively, so two shots in the same second
// never overwrite each other.
#include "hosts/window/Screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "hosts/picture/PngWriter.h"
#include "hosts/picture/TextScreen.h"
#include "hosts/posix/FileWrites.h"
#include "hosts/posix/Leftovers.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

// Making a file in a folder takes both write and search permission on it, so both are asked for. A
// missing folder gives false and throws nothing.
bool TakesNewFiles(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// XDG_PICTURES_DIR from the environment or ~/.config/user-dirs.dirs ("$HOME/Pictures" there).
std::optional<fs::path> PicturesFolder(const fs::path& home) {
  if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir != nullptr && *dir == '/') return dir;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirs =
      (config != nullptr && *config == '/' ? fs::path(config) : home / ".config") /
      "user-dirs.dirs";
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The prefix test comes first, so back() is never called on an empty line. Commented-out
    // entries fail it too.
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // The slash after $HOME is dropped, because joining an absolute path would replace home:
    // "$HOME/Pictures" is cut from index 6 to "Pictures", and a bare "$HOME" from index 5 to
    // nothing.
    if (value.rfind("$HOME", 0) == 0) return home / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home / "Pictures";
}

}  // namespace

fs::path ScreenshotFolder(const std::optional<fs::path>& asked) {
  std::error_code ec;
  if (asked) return fs::absolute(*asked, ec);
  const fs::path current = fs::current_path(ec);
  if (!ec && TakesNewFiles(current)) return current;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    if (const std::optional<fs::path> pictures = PicturesFolder(home);
        pictures && TakesNewFiles(*pictures)) {
      return *pictures;
    }
    if (TakesNewFiles(home)) return home;
  }
  // ec still tells how current_path went, since the folder checks use error codes of their own.
  return ec ? fs::path("/tmp") : current;  // the write then says why it fails
}

std::filesystem::path ScreenshotPath(const std::filesystem::path& dir, std::time_t now) {
  std::tm local = {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::filesystem::path path = dir / ("quorvint-" + std::string(stamp) + ".png");
  std::error_code ec;
  // The names are only probed here, none is reserved. With the plain name and -2 taken, the result
  // is -3; the search ends at -9999, which is returned even if it exists, and the exclusive open
  // in SaveScreenshot then refuses it.
  for (int n = 2; std::filesystem::exists(path, ec) && n < 10000; ++n) {
    path = dir / ("quorvint-" + std::string(stamp) + "-" + std::to_string(n) + ".png");
  }
  return path;
}

bool SaveScreenshot(const FrameCopy& frame, const std::filesystem::path& path, std::string& error) {
  // Declared outside the branch because image.pixels points into it until the encoding is done.
  std::vector<uint8_t> pixels;
  IndexedImage image;
  if (frame.mode == 0x13) {
    image.width = 320;
    image.height = 200;
    image.pixels = frame.screen.data();
  } else {
    pixels.resize(static_cast<size_t>(kTextPictureWidth) * kTextPictureHeight);
    RenderTextScreen(frame.text.data(), pixels.data());
    image.width = kTextPictureWidth;
    image.height = kTextPictureHeight;
    image.pixels = pixels.data();
  }
  image.dac = frame.dac.data();
  image.text = {{"border", std::to_string(frame.border)}};
  std::vector<uint8_t> png;
  // Encoded in memory before the file is opened, so a failed encoding leaves nothing on disk.
  if (!EncodeIndexedPng(image, png, error)) return false;
  // A signal that ends the process meanwhile lets the file be finished, or removes it.
  const TemporaryFileMark mark(path, true);
  if (!mark.Ready()) {
    error = "stopped";
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && WriteAll(fd, png.data(), png.size());
  // Some file systems report a failed write only at close, so its result counts as well.
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok) {
    // The reason is taken before unlink, which could change errno. When the open failed, nothing
    // is removed: the file at that name may be an earlier shot.
    error = CannotWrite(path, errno);
    if (fd >= 0) unlink(path.c_str());
  }
  return ok;
}

}  // namespace hosts
