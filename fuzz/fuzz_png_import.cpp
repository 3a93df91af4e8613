// Fuzz target: the picture import of quorvint-pack on any file. Inputs of even length are packed
// as WordMapTable.png (a greyscale table, the first entry) from a folder of their own, the others
// as FirstTexture.png (a picture, the second entry) from a folder that also holds a good table as
// WordMapTable.bin. The entries after it are missing, so a pack that gets past the fuzzed file
// stops at the next one; it must never crash, and a failure must say why in one line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tools/art/PackFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  const bool table = size % 2 == 0;
  const std::string folder = table ? "table" : "picture";
  WriteScratchFile(folder + (table ? "/WordMapTable.png" : "/FirstTexture.png"), data, size);
  const std::filesystem::path dir = ScratchDir() / folder;
  std::vector<uint8_t> file;
  std::string error;
  if (art::PackFolder(dir, file, error)) Finding("packed a folder that lacks most entries");
  if (error.empty() || error.find('\n') != std::string::npos) Finding("said: '" + error + "'");
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directory(fuzzsupport::ScratchDir() / "table");
  std::filesystem::create_directory(fuzzsupport::ScratchDir() / "picture");
  fuzzsupport::WriteScratchFile("picture/WordMapTable.bin", std::vector<uint8_t>(128000, 7));
  return 0;
}
