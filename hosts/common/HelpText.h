// What the programs write for --help: paragraphs wrapped to 80 columns under an indent, and the
// one way every program answers --help or -h (its text on standard output, exit status 0, or 1
// when standard output cannot take it).
#pragma once

#include <string>

namespace hosts {

// `words` wrapped at 80 columns: each line starts with `indent` spaces, the first after `lead`
// (padded to the indent, or on a line of its own when longer).
std::string Wrapped(const std::string& words, size_t indent, const std::string& lead = {});

// Writes `text` to standard output and flushes it; 0 when it was written, else 1 after a line on
// standard error naming `program` and the reason.
int WriteHelp(const char* program, const std::string& text);
// When the command line is `program --help` or `program -h`: WriteHelp's exit status; else -1.
int AnswerHelp(int argc, char** argv, const std::string& text);

}  // namespace hosts
