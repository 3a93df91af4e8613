// The command lines the program refuses, one table for the parser's tests (the reason it gives)
// and the runs of the built program (its exit code and one line on standard error).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct BadCommandLine {
  const char* name;
  // "DATA" stands for a good data folder, "FILE" for a plain file (also as the start of a path).
  std::vector<std::string> arguments;
  int exit_code;     // 2: the parser refuses it; 1: it parses, and the run cannot start
  const char* says;  // a part of the reason; "FILE": the file's path
};
inline void PrintTo(const BadCommandLine& c, std::ostream* out) { *out << c.name; }

extern const std::vector<BadCommandLine> kBadCommandLines;

// The arguments with DATA and FILE replaced by the paths given.
std::vector<std::string> WithPaths(const std::vector<std::string>& arguments,
                                   const std::filesystem::path& data,
                                   const std::filesystem::path& file);
// Whether any argument stands for the data folder.
bool NeedsData(const BadCommandLine& c);

}  // namespace testsupport
