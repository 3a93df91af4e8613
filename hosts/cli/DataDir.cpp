// Data directory resolution and the checks made before a run: missing files, and the shape of
// quorvint.dat.
#include "hosts/cli/DataDir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "assets/ImageRecord.h"
#include "assets/ResourceLayout.h"
#include "hosts/common/ShowData.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

// The error_code overload doesn't throw: a path that can't be examined, for lack of permission
// say, counts as no directory.
bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string Lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What an entry of the data file's name is, when it is not a file the program can read.
std::string WhatStandsThere(const std::filesystem::path& path) {
  // Two codes are kept so that looking at the entry itself can't overwrite the error met while
  // following it.
  std::error_code error, ignored;
  // status() follows a link to its target, while symlink_status() below looks at the entry itself;
  // both are needed to tell a link from what it points to.
  const std::filesystem::file_status target = std::filesystem::status(path, error);
  const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
  // This test has to come before the one for error: a missing target can set error too, and would
  // then be reported as a link that cannot be followed.
  if (link && target.type() == std::filesystem::file_type::not_found) {
    return "a link that leads nowhere";
  }
  if (error)
    return (link ? "a link that cannot be followed (" : "unreadable (") + error.message() + ")";
  switch (target.type()) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::fifo:
      return "a named pipe";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    default:
      return "not a file";
  }
}

struct ExpectedRecord {
  uint32_t offset;
  uint16_t width;
  uint16_t height;
};

// The image records of quorvint.dat; the other entries are raw tables without a header.
constexpr ExpectedRecord kExpectedRecords[] = {
    {kFirstTextureOffset, kTextureSide, kTextureSide},
    {kWarpWindowPictureOffset, kPictureWidth, kPictureHeight},
    {kSecondTextureOffset, kTextureSide, kTextureSide},
    {kOpeningPictureOffset, kPictureWidth, kPictureHeight},
    {kOpeningWarpPictureOffset, kPictureWidth, kPictureHeight},
    {kFlipScenePictureOffset, kPictureWidth, kPictureHeight},
    {kFinalePictureOffset, kPictureWidth, kPictureHeight},
    {kSecondWarpPictureOffset, kPictureWidth, kPictureHeight},
};

}  // namespace

// The first source that applies wins: the option, the environment variable, the folder beside the
// program, the current directory. Only the folder beside the program is checked for existence; the
// others are returned as they are, so a mistyped option doesn't fall through to another folder.
// The searched list records each source considered up to the chosen one.
DataDirChoice ResolveDataDir(const std::optional<std::filesystem::path>& option,
                             const char* environment_value, const std::filesystem::path& exe_dir,
                             const std::filesystem::path& current_dir) {
  if (option) return {*option, "--data-dir", {"--data-dir " + option->string()}};
  std::vector<std::string> searched = {"--data-dir (not given)"};
  // A variable set to an empty string is treated as not set.
  if (environment_value != nullptr && *environment_value != '\0') {
    searched.push_back(std::string("QUORVINT_DATA=") + environment_value);
    return {environment_value, "QUORVINT_DATA", searched};
  }
  searched.push_back("QUORVINT_DATA (not set)");
  if (!exe_dir.empty()) {
    // With the program in /opt/show/bin this gives /opt/show/share/quorvint.
    const std::filesystem::path beside =
        (exe_dir.parent_path() / "share" / "quorvint").lexically_normal();
    if (IsDirectory(beside)) {
      searched.push_back(beside.string() + " (beside the program)");
      return {beside, "beside the program", searched};
    }
    searched.push_back(beside.string() + " (beside the program: no such folder)");
  }
  searched.push_back(current_dir.string() + " (the current directory)");
  return {current_dir, "the current directory", searched};
}

DataDirChoice ResolveDataDir(const std::optional<std::filesystem::path>& option) {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  // The current directory can be unavailable, for example after it was deleted; "." keeps the
  // choice non-empty.
  if (error) current = ".";
  return ResolveDataDir(option, std::getenv("QUORVINT_DATA"), ExecutableDir(), current);
}

// Relies on Linux's /proc. An empty result makes ResolveDataDir skip the folder beside the
// program.
std::filesystem::path ExecutableDir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

std::vector<std::string> MissingDataFiles(const std::filesystem::path& dir) {
  std::vector<std::string> missing;
  for (const char* name : kDataFileNames) {
    if (!machine::DataFileFor(dir, name)) missing.push_back(name);
  }
  return missing;
}

// Meant for a name that DataFileFor did not find: a regular file matching it would also be
// described as "not a file". Names match regardless of case, and a folder that can't be listed
// gives nullopt.
std::optional<std::string> NotAFileThere(const std::filesystem::path& dir,
                                         const std::string& name) {
  std::error_code error;
  // increment(error) replaces ++, which would throw when reading the folder fails midway.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (Lower(it->path().filename().string()) == Lower(name)) {
      return it->path().filename().string() + " in " + dir.string() + " is " +
             WhatStandsThere(it->path()) + ", not a file the show can read";
    }
  }
  return std::nullopt;
}

std::string WhyMissing(const std::filesystem::path& dir, const std::string& name) {
  return NotAFileThere(dir, name).value_or(name + " is missing from " + dir.string());
}

// An empty string means no fault was found, and also that the file is absent, which
// MissingDataFiles reports.
std::string ResourceFileFault(const std::filesystem::path& dir) {
  const std::optional<std::filesystem::path> found = machine::DataFileFor(dir, kResourceFileName);
  if (!found) return {};
  const std::filesystem::path& path = *found;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return "cannot read it: " + error.message();
  // The size must match exactly, so a longer file is refused as well as a cut one.
  if (size != kResourceFileBytes) {
    return "it is " + std::to_string(size) + " bytes, not " + std::to_string(kResourceFileBytes);
  }
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return std::string("cannot read it: ") + std::strerror(errno);
  std::string fault;
  for (const ExpectedRecord& record : kExpectedRecords) {
    uint8_t header[kRecordHeaderBytes];
    // Offsets count from the start of the file, so the records can be checked in any order.
    if (std::fseek(file, static_cast<long>(record.offset), SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file) != sizeof header) {
      fault = "cannot read it";
      break;
    }
    // Only the header is compared, not the pixels. The first mismatch leaves the loop with break,
    // not return, so that the file is still closed.
    if (!IsImageRecordHeader(header, record.width, record.height)) {
      fault = "the image record at byte " + std::to_string(record.offset) + " is not a " +
              std::to_string(record.width) + "x" + std::to_string(record.height) + " picture";
      break;
    }
  }
  std::fclose(file);
  return fault;
}

}  // namespace hosts
