// The writes and reads that go on after signals, and the whole-file write.
#include "hosts/posix/FileWrites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/posix/Leftovers.h"

namespace hosts {

std::string CannotWrite(const std::filesystem::path& path, int error_number) {
  return "cannot write " + path.string() + ": " +
         (error_number == ELOOP ? "it is a link, and nothing is written through one"
                                : std::strerror(error_number));
}

int OpenForWriting(const std::filesystem::path& path, int flags, bool& regular) {
  regular = false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0666);
  if (fd < 0) return -1;
  struct stat opened = {}, named = {};
  // lstat looks at the name itself, so a link there gives the link's own type and inode and leaves
  // `regular` false. Comparing device and inode also catches a name that was replaced after the
  // open. The descriptor is returned either way.
  regular = fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return fd;
}

bool WriteAll(int fd, const void* bytes, size_t size, const std::function<void()>& moved) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  // With 10 bytes of which write takes 4, the next round offers the 6 from at + 4. A size of 0
  // succeeds without a call.
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so the caller would report a stale one.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (moved) moved();
  }
  return true;
}

ssize_t ReadRetrying(int fd, void* bytes, size_t size) {
  ssize_t n = 0;
  while ((n = read(fd, bytes, size)) < 0 && errno == EINTR) {
  }
  return n;
}

bool WriteFileWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    std::string& error, int flags) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  // Registered before the file exists, so a signal right after the open still finds the name. It
  // is freed on return, after the rename or unlink, which is what a waiting tidy-up takes as
  // finished.
  const TemporaryFileMark mark(temporary, true);
  if (!mark.Ready()) {
    error = "stopped";
    return false;
  }
  bool regular = false;
  const int fd = OpenForWriting(temporary, O_NONBLOCK | flags, regular);
  // O_NONBLOCK is for the open alone: left set, a full pipe would fail the write with EAGAIN.
  bool ok = fd >= 0 && fcntl(fd, F_SETFL, 0) == 0 && WriteAll(fd, bytes.data(), bytes.size());
  // Saved here because close and unlink may overwrite errno; a failing close counts only when
  // nothing failed before it.
  int error_number = errno;
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    error_number = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error_number = errno;
  }
  if (!ok) {
    error = CannotWrite(path, error_number);
    if (regular) unlink(temporary.c_str());
  }
  return ok;
}

}  // namespace hosts
