// Data directory resolution and the missing-file check made before a run.
#include "frontend/DataDir.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace frontend {
namespace {

// MissingDataFiles lowers the names it finds on disk before comparing, so each entry here must
// stay in lower case.
constexpr const char* kDataFiles[] = {"quorvint.dat", "quorvint.s3m", "dravok.s3m"};

// An empty path or any file system error counts as "not a directory" instead of throwing.
bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// The first source that applies wins. An option or environment value is returned without a check,
// so a wrong one is not replaced by a later source.
DataDirChoice ResolveDataDir(const std::optional<std::filesystem::path>& option,
                             const char* environment_value, const std::filesystem::path& exe_dir,
                             const std::filesystem::path& current_dir) {
  if (option) return {*option, "--data-dir"};
  if (environment_value != nullptr && *environment_value != '\0') {
    return {environment_value, "QUORVINT_DATA"};
  }
  if (!exe_dir.empty()) {
    // With the program in /opt/q/bin this looks for /opt/q/share/quorvint.
    const std::filesystem::path beside = exe_dir.parent_path() / "share" / "quorvint";
    if (IsDirectory(beside)) return {beside.lexically_normal(), "beside the program"};
  }
  return {current_dir, "the current directory"};
}

DataDirChoice ResolveDataDir(const std::optional<std::filesystem::path>& option) {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error) current = ".";
  return ResolveDataDir(option, std::getenv("QUORVINT_DATA"), ExecutableDir(), current);
}

std::filesystem::path ExecutableDir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty result makes ResolveDataDir skip the folder beside the program.
  if (error) return {};
  return exe.parent_path();
}

// Names match in any letter case, so QUORVINT.DAT counts as present. A folder that cannot be
// opened yields no entries, and all the names come back as missing.
std::vector<std::string> MissingDataFiles(const std::filesystem::path& dir) {
  std::vector<std::string> present;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;
    if (it->is_regular_file(type_error)) present.push_back(Lower(it->path().filename().string()));
  }
  std::vector<std::string> missing;
  for (const char* name : kDataFiles) {
    if (std::find(present.begin(), present.end(), name) == present.end()) missing.push_back(name);
  }
  return missing;
}

}  // namespace frontend
