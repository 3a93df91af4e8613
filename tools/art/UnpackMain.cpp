// quorvint-unpack FILE DIR: writes the entries of a resource file into a folder, one file per
// entry, in the form quorvint-pack reads back.
#include <cstdio>
#include <string>

#include "tools/art/PackFiles.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvint-unpack FILE DIR\n"
    "Writes the ten entries of FILE (a quorvint.dat) into DIR, created if missing: the eight\n"
    "pictures and textures as indexed PNGs with their exact palettes, WordMapTable.png\n"
    "(320 x 400 greyscale) and TunnelPlanes-U.png / TunnelPlanes-V.png (320 x 200 greyscale).\n"
    "quorvint-pack DIR FILE builds the same file again.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int code = art::CheckTwoPathArguments(argc, argv, kUsage); code >= 0) return code;
  std::vector<uint8_t> file;
  std::vector<std::string> warnings;
  std::string error;
  if (!art::ReadWholeFile(argv[1], kResourceFileBytes, file, error)) {
    fprintf(stderr, "quorvint-unpack: %s\n", error.c_str());
    return 1;
  }
  if (!art::UnpackResourceFile(file, argv[2], warnings, error)) {
    fprintf(stderr, "quorvint-unpack: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  for (const std::string& w : warnings)
    fprintf(stderr, "quorvint-unpack: warning: %s\n", w.c_str());
  return 0;
}
