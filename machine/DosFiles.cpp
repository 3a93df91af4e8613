// DOS file names, the host lookup in the data directory and the open-file table.
#include "machine/DosFiles.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

namespace machine {
namespace {

bool IsDosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Lower-case letters fail here, so names must go through Upper first. The dot is absent too,
  // which rejects a second dot in a name.
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Converts ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

DosName ParseDosName(const std::string& name) {
  DosName result;
  if (name.find_first_of("\\/:") != std::string::npos) {
    result.error = kDosPathNotFound;
    return result;
  }
  const std::string upper = Upper(name);
  const size_t dot = upper.find('.');
  // Without a dot, find gives npos and substr takes the whole name as the base.
  const std::string_view base = std::string_view(upper).substr(0, dot);
  const std::string_view extension =
      dot == std::string::npos ? std::string_view() : std::string_view(upper).substr(dot + 1);
  // "A.B.C" splits into "A" and "B.C" and fails on the dot left in the extension; ".." fails on
  // its empty base.
  const bool valid = !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
                     std::all_of(base.begin(), base.end(), IsDosNameCharacter) &&
                     std::all_of(extension.begin(), extension.end(), IsDosNameCharacter);
  if (!valid) {
    result.error = kDosFileNotFound;
    return result;
  }
  result.upper = upper;
  return result;
}

std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& directory,
                                                  const std::string& upper_name) {
  std::error_code error;
  std::vector<std::filesystem::path> matches;
  // The error-code forms keep a missing or unreadable directory from throwing: the loop ends, and
  // whatever matched so far decides the result.
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    if (Upper(entry.path().filename().string()) != upper_name) continue;
    // Kept apart from error, so that one entry whose status cannot be read is skipped without
    // ending the search.
    std::error_code status_error;
    if (!entry.is_regular_file(status_error)) continue;  // links followed
    matches.push_back(entry.path());
  }
  if (matches.empty()) return std::nullopt;
  // Directory order is unspecified, so taking the smallest path makes the choice repeatable.
  return *std::min_element(matches.begin(), matches.end());
}

std::optional<std::filesystem::path> DataFileFor(const std::filesystem::path& data_dir,
                                                 const std::string& dos_name) {
  const DosName name = ParseDosName(dos_name);
  if (name.error != 0) return std::nullopt;
  return FindDataFile(data_dir, name.upper);
}

// Reserves nothing: until Set fills the entry, a second call returns the same handle.
uint16_t DosFiles::FreeHandle() const {
  for (uint16_t handle = kFirstFileHandle; handle < kHandleCount; ++handle) {
    if (files_[handle].file == nullptr) return handle;
  }
  return 0;
}

// The pointer leads into the table itself, so changes made through it, such as a new position,
// last until the handle is closed.
DosFile* DosFiles::Get(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount || files_[handle].file == nullptr) {
    return nullptr;
  }
  return &files_[handle];
}

void DosFiles::Close(uint16_t handle) {
  // Get gives null for standard devices and closed handles, so closing those does nothing.
  // Resetting the entry afterwards frees the handle and keeps CloseAll from closing the stream
  // twice.
  if (DosFile* file = Get(handle)) {
    std::fclose(file->file);
    *file = DosFile{};
  }
}

void DosFiles::CloseAll() {
  for (uint16_t handle = kFirstFileHandle; handle < kHandleCount; ++handle) Close(handle);
}

}  // namespace machine
