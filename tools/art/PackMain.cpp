// quorvint-pack DIR FILE: builds a resource file from the entry files in a folder (the form
// quorvint-unpack writes), with correct headers.
#include <cstdio>
#include <string>

#include "assets/ResourceLayout.h"
#include "tools/art/PackFiles.h"

namespace {

// Turns a folder of entry files into one resource file: the arguments are checked, PackFolder
// builds the whole image in memory, and WriteWholeFile stores it, so a bad entry stops the run
// before the output path is touched.
const std::string kUsage =
    "usage: quorvint-pack DIR FILE\n"
    "Builds FILE (a " +
    std::to_string(kResourceFileBytes) +
    "-byte quorvint.dat) from the entry files in DIR:\n"
    "  WordMapTable.png         320 x 400, 8-bit greyscale (or WordMapTable.bin, 128000 bytes)\n"
    "  FirstTexture.png         256 x 256\n"
    "  WarpWindowPicture.png    320 x 200\n"
    "  SecondTexture.png        256 x 256\n"
    "  OpeningPicture.png       320 x 200\n"
    "  OpeningWarpPicture.png   320 x 200\n"
    "  TunnelPlanes-U.png       320 x 200, 8-bit greyscale (or TunnelPlanes-U.bin, 64000 bytes)\n"
    "  TunnelPlanes-V.png       320 x 200, 8-bit greyscale (or TunnelPlanes-V.bin, 64000 bytes)\n"
    "  FlipScenePicture.png     320 x 200\n"
    "  FinalePicture.png        320 x 200\n"
    "  SecondWarpPicture.png    320 x 200\n"
    "An indexed PNG keeps its palette (components reduced to 6 bits with rounding); any other\n"
    "PNG is reduced to 256 colours with dithering.\n";

}  // namespace

int main(int argc, char** argv) {
  // Zero counts as a final answer too, since --help exits with 0; only -1 lets the run go on.
  if (const int code = art::CheckTwoPathArguments(argc, argv, kUsage); code >= 0) return code;
  std::vector<uint8_t> file;
  std::string error;
  // The || skips the write when packing fails, so error holds the reason from whichever step
  // stopped.
  if (!art::PackFolder(argv[1], file, error) || !art::WriteWholeFile(argv[2], file, error)) {
    fprintf(stderr, "quorvint-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
