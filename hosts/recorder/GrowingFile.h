// A text file that grows under its finished name during a run (the trace, the console): written
// with write(2) in whole lines, so that it ends with a line whatever stops the process, and marked
// in Leftovers so that a signal that ends the process sets it aside as NAME.partial. One that
// cannot be written to the end is closed and set aside the same way. Only a regular file the run
// made is renamed: a pipe or a link the user put there is left as it is.
#pragma once

#include <filesystem>
#include <string>

#include "hosts/posix/FileWrites.h"
#include "hosts/posix/Leftovers.h"

namespace hosts {

class GrowingFile {
 public:
  GrowingFile() = default;
  ~GrowingFile();
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

  // Truncates or makes the file (open(2) `flags` added: O_NOFOLLOW). False with "cannot write
  // PATH: reason".
  bool Open(const std::filesystem::path& path, std::string& error, int flags = 0);
  bool IsOpen() const { return fd_ >= 0; }
  // Keeps the bytes; writes what has become whole lines once enough have come.
  bool Append(const char* bytes, size_t size, std::string& error);
  // Writes the rest and closes; `unfinished` (a recording cut short) renames it NAME.partial as
  // a failed write does.
  bool Close(std::string& error, bool unfinished = false);
  // Closes without writing the rest, renamed NAME.partial when it is the run's own regular file.
  void SetAside();
  // Closes and removes the file when it is the run's own regular file.
  void Discard();

  const std::filesystem::path& path() const { return path_; }

 private:
  bool WriteOut(size_t size, std::string& error);

  std::filesystem::path path_;
  int fd_ = -1;
  bool regular_ = false;
  std::string pending_;
  GrowingFileMark mark_;
};

// NAME.partial beside NAME.
std::filesystem::path PartialName(const std::filesystem::path& path);

}  // namespace hosts
