// Assembles quorvint.dat from the painters, each entry at its fixed place with its header.
#include "tools/art/ResourceEntries.h"
#include "tools/art/paint/Art.h"

namespace art {

// Starts from an empty resource file and fills it with two tables and eight pictures, each painted
// or computed on the spot and then written into the same buffer. Places come from FindEntry by
// name, and its result is dereferenced directly, so every name here must exist in the entry table.
std::vector<uint8_t> MakeResourceFile() {
  std::vector<uint8_t> file = EmptyResourceFile();
  auto put = [&file](const char* name, const IndexedPicture& picture) {
    PutImage(file, *FindEntry(name), picture.palette.bytes, picture.pixels);
  };
  PutTable(file, *FindEntry("WordMapTable"), MakeWordMapTable());
  put("FirstTexture", PaintFirstTexture());
  put("WarpWindowPicture", PaintWarpWindowPicture());
  put("SecondTexture", PaintSecondTexture());
  put("OpeningPicture", PaintOpeningPicture());
  put("OpeningWarpPicture", PaintOpeningWarpPicture());
  PutTable(file, *FindEntry("TunnelPlanes"), MakeTunnelPlanes());
  put("FlipScenePicture", PaintFlipScenePicture());
  put("FinalePicture", PaintFinalePicture());
  put("SecondWarpPicture", PaintSecondWarpPicture());
  return file;
}

}  // namespace art
