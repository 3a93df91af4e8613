// The names of the files the presentation opens, copied into the program image at load so that DOS
// can read them. They are plain names, looked up in the current directory.
#include <cstring>

#include "assets/WorkBuffers.h"
#include "machine/Api.h"

const char* ResourceFileName = nullptr;
const char* FirstModuleName = nullptr;
const char* SecondModuleName = nullptr;

static const char* PlaceName(const char* name) {
  return reinterpret_cast<const char*>(
      PlaceStatic(static_cast<uint32_t>(std::strlen(name) + 1), name));
}

void PlaceFileNames() {
  ResourceFileName = PlaceName("quorvint.dat");
  FirstModuleName = PlaceName("quorvint.s3m");
  SecondModuleName = PlaceName("dravok.s3m");
}
