// DOS's table of open files and how a DOS file name finds a host file in the data directory.
//
// A name is an 8.3 name of DOS characters in any case (no drive, no directory, no "." or "..");
// it matches the host file in the data directory whose name is the same ignoring ASCII case (when
// several do, the first in byte order). Only regular files count, reached directly or through a
// symbolic link (installed data is often linked from elsewhere); a name that would leave the data
// directory, and a folder, pipe or device of the name, are never found.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace machine {

// DOS error codes.
enum DosError : uint16_t {
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
};

// The upper-case form of a valid DOS file name, or the error to report for it.
struct DosName {
  std::string upper;
  uint16_t error = 0;
};
DosName ParseDosName(const std::string& name);

// The host file of a valid upper-case DOS name in `directory`, if there is one.
std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& directory,
                                                  const std::string& upper_name);

struct DosFile {
  std::FILE* file = nullptr;
  bool can_read = false;
  bool can_write = false;
  uint32_t position = 0;
};

// Handles 0-4 are the standard devices (1 console, 2 standard error); files get 5 to 19.
class DosFiles {
 public:
  static constexpr uint16_t kFirstFileHandle = 5;
  static constexpr uint16_t kHandleCount = 20;

  DosFiles() = default;
  ~DosFiles() { CloseAll(); }
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // A free handle, or 0 when all are taken.
  uint16_t FreeHandle() const;
  DosFile* Get(uint16_t handle);
  void Set(uint16_t handle, DosFile file) { files_[handle] = file; }
  void Close(uint16_t handle);
  void CloseAll();

 private:
  std::array<DosFile, kHandleCount> files_{};
};

}  // namespace machine
