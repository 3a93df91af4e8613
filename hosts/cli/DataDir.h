// Where the program finds its data: --data-dir, else $QUORVINT_DATA, else the share folder beside
// the installed or built program (<exe dir>/../share/quorvint), else the current directory. Also
// the checks made before a run: which expected files are missing, and whether quorvint.dat has the
// shape the scenes read it by (they seek to fixed offsets and never look at what they find).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hosts {

struct DataDirChoice {
  std::filesystem::path dir;
  std::string source;  // how it was chosen, for --verbose: "--data-dir", "QUORVINT_DATA", ...
  // Each place looked at, in order, up to the chosen one: "QUORVINT_DATA (not set)", ...
  std::vector<std::string> searched;
};

// `environment_value` is QUORVINT_DATA (null when unset); `exe_dir` the folder of the program.
DataDirChoice ResolveDataDir(const std::optional<std::filesystem::path>& option,
                             const char* environment_value, const std::filesystem::path& exe_dir,
                             const std::filesystem::path& current_dir);
// The same from the process's own surroundings.
DataDirChoice ResolveDataDir(const std::optional<std::filesystem::path>& option);

// The folder of the running program (from /proc/self/exe); empty when unknown.
std::filesystem::path ExecutableDir();

// The expected data files (quorvint.dat, quorvint.s3m, dravok.s3m) that the machine's DOS would
// not find in `dir` (its own lookup: any case, regular files, links followed).
std::vector<std::string> MissingDataFiles(const std::filesystem::path& dir);

// Why the data file `name` is not found: "NAME is missing from DIR", or, when something else has
// its name, what it is ("quorvint.dat in DIR is a folder, not a file the show can read"; a named
// pipe, a link that leads nowhere or cannot be followed, ...).
std::string WhyMissing(const std::filesystem::path& dir, const std::string& name);
// The second form alone: what has the name, if anything does.
std::optional<std::string> NotAFileThere(const std::filesystem::path& dir, const std::string& name);

// What is wrong with the shape of quorvint.dat in `dir`: its size is not the layout's, or one of
// its eight image records does not begin with the header for its width and height. Empty when the
// file fits, or when it is missing (MissingDataFiles tells of that).
std::string ResourceFileFault(const std::filesystem::path& dir);

}  // namespace hosts
