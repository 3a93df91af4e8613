// Wrapping and writing the help.
#include "hosts/common/HelpText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace hosts {

// Wraps help text greedily, word by word, and writes it with a checked flush. AnswerHelp
// recognises the request and passes the text to WriteHelp, whose result becomes the exit status.
std::string Wrapped(const std::string& words, size_t indent, const std::string& lead) {
  constexpr size_t kWidth = 80;
  std::string text;
  std::string line = lead;
  // One space must follow the lead: at indent 25 a lead of 24 characters fits, one of 25 gets its
  // own line.
  if (line.size() + 1 > indent) {
    text += line + "\n";
    line.clear();
  }
  line.resize(indent, ' ');
  bool first = true;
  for (size_t start = 0; start < words.size();) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // The joining space counts, so 74 + 1 + 5 fills 80 exactly. A word too long for any line is
    // kept whole and runs over.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line.assign(indent, ' ');
      first = true;
    }
    line += (first ? "" : " ") + word;
    first = false;
  }
  return text + line + "\n";
}

int WriteHelp(const char* program, const std::string& text) {
  // Cleared so that an older error is not reported as this one's.
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(error));
  return 1;
}

int AnswerHelp(int argc, char** argv, const std::string& text) {
  if (argc != 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) {
    return -1;
  }
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  return WriteHelp(program.c_str(), text);
}

}  // namespace hosts
