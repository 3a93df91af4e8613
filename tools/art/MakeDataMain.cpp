// quorvint-make-data FILE: writes the generated resource file (pictures, textures and the two
// coordinate tables), the same bytes on every run and every machine.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/art/PackFiles.h"
#include "tools/art/paint/Art.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvint-make-data FILE\n"
    "Writes the generated quorvint.dat (777296 bytes: six pictures, two textures, the tunnel\n"
    "planes and the word-map table) to FILE.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    fputs(kUsage, stderr);
    return 2;
  }
  const std::vector<uint8_t> file = art::MakeResourceFile();
  std::string error;
  if (!art::WriteWholeFile(argv[1], file, error)) {
    fprintf(stderr, "quorvint-make-data: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
