// quorvint-make-data FILE: writes the generated resource file (pictures, textures and the two
// coordinate tables), the same bytes on every run and every machine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "assets/ResourceLayout.h"
#include "hosts/common/HelpText.h"
#include "tools/art/paint/Art.h"

namespace {

const std::string kUsage =
    "usage: quorvint-make-data FILE\n"
    "Writes the generated quorvint.dat (" +
    std::to_string(kResourceFileBytes) +
    " bytes: six pictures, two textures, the tunnel\n"
    "planes and the word-map table) to FILE.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int code = hosts::AnswerHelp(argc, argv, kUsage); code >= 0) return code;
  if (argc != 2 || argv[1][0] == '-') {
    fputs(kUsage.c_str(), stderr);
    return 2;
  }
  // Open the output first, so that a bad path fails before the work of painting.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  if (!out) {
    fprintf(stderr, "quorvint-make-data: %s: cannot be created: %s\n", argv[1], strerror(errno));
    return 1;
  }
  const std::vector<uint8_t> file = art::MakeResourceFile();
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  out.close();
  if (!out) {
    fprintf(stderr, "quorvint-make-data: %s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
