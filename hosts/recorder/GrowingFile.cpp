// The growing file: a buffer of what is not yet a whole line, write(2) for the rest.
#include "hosts/recorder/GrowingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace hosts {
namespace {

// Lines are held back until this much has come, so the file is written in few calls.
constexpr size_t kWriteBytes = 4096;

}  // namespace

std::filesystem::path PartialName(const std::filesystem::path& path) {
  return path.string() + ".partial";
}

// Bytes still pending are written here, but a failure can no longer be reported; it only shows in
// the file's .partial name.
GrowingFile::~GrowingFile() {
  std::string ignored;
  Close(ignored);
}

bool GrowingFile::Open(const std::filesystem::path& path, std::string& error, int flags) {
  path_ = path;
  pending_.clear();
  fd_ = OpenForWriting(path, flags, regular_);
  if (fd_ < 0) {
    error = CannotWrite(path, errno);
    return false;
  }
  // Only a regular file is marked, so a tidy-up never renames a pipe or a device.
  if (regular_) mark_ = GrowingFileMark(path);
  return true;
}

bool GrowingFile::WriteOut(size_t size, std::string& error) {
  if (!WriteAll(fd_, pending_.data(), size)) {
    error = CannotWrite(path_, errno);
    return false;
  }
  pending_.erase(0, size);
  return true;
}

bool GrowingFile::Append(const char* bytes, size_t size, std::string& error) {
  if (fd_ < 0) return false;
  pending_.append(bytes, size);
  if (pending_.size() < kWriteBytes) return true;
  // With 5000 bytes pending and the last newline at index 4899, 4900 are written and 100 stay.
  // Without a newline everything stays, however much it is.
  const size_t end = pending_.rfind('\n');
  return end == std::string::npos || WriteOut(end + 1, error);
}

bool GrowingFile::Close(std::string& error, bool unfinished) {
  if (fd_ < 0) return true;
  bool ok = WriteOut(pending_.size(), error);
  if (close(fd_) != 0 && ok) {
    error = CannotWrite(path_, errno);
    ok = false;
  }
  // From here a later Close, Discard or SetAside, the destructor's Close included, does nothing.
  fd_ = -1;
  mark_.Release();
  // A failed write or close sets the file aside even when the caller called it finished. The
  // result tells only of the writing, not of `unfinished` or a failed rename.
  if ((!ok || unfinished) && regular_) {
    std::error_code ec;
    std::filesystem::rename(path_, PartialName(path_), ec);
  }
  return ok;
}

void GrowingFile::Discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  pending_.clear();
  mark_.Release();
  if (regular_) unlink(path_.c_str());
}

// Unlike Close with `unfinished`, this drops the pending bytes instead of writing them, so it
// cannot block or fail on a write.
void GrowingFile::SetAside() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  pending_.clear();
  mark_.Release();
  if (regular_) {
    std::error_code ec;
    std::filesystem::rename(path_, PartialName(path_), ec);
  }
}

}  // namespace hosts
