// LoadModule: reads the whole module file through the file service into a block of the machine's
// memory, checks that it is an S3M module, rewrites its order list the way SongPosition counts it,
// and hands the image to the position tracker's scout and, for the card, to the player and the
// output stage's quiet twin. The image block is kept for the next load and only replaced when a
// bigger module comes (the pools never take memory back).
//
// Two things are changed on the way in:
//  - the order list, in the image before the player sees it: the skip markers (254) are dropped
//    and the list ends at the first end marker (255); the entries behind it become end markers, so
//    nothing else in the file moves and the player's position and its jump targets count the list
//    as SongPosition does;
//  - pattern breaks, in the player's copy of the patterns: the target row is the parameter read as
//    two decimal digits; one past the pattern's last row (64 to 99, and the larger readings that
//    count as 99) lands on the last row, 63. The player itself would start such a pattern at row 0.
#include <cstring>

#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/MusicPlayer.h"
#include "platform/Services.h"

constexpr uint32_t kHeaderBytes = 96;  // the module header; the order list follows it
constexpr uint32_t kTypeOffset = 29;
constexpr uint8_t kModuleType = 16;
constexpr uint32_t kSignatureOffset = 44;
constexpr uint32_t kOrderCountOffset = 32;
constexpr uint8_t kOrderSkip = 254;
constexpr uint8_t kOrderEnd = 255;
constexpr uint8_t kBreakCommand = 0x0D;  // the player's code for C, the pattern break
constexpr uint8_t kLastRow = 63;

static uint32_t ImageAddress = 0;   // the block the modules are read into
static uint32_t ImageCapacity = 0;  // its size; 0 before the first load

void ResetLoader() {
  ImageAddress = 0;
  ImageCapacity = 0;
}

// Drops the skip markers and cuts the list at the first end marker, in place; gives the length.
static int CompactOrders(uint8_t* orders, int count) {
  int kept = 0;
  for (int k = 0; k < count && orders[k] != kOrderEnd; ++k) {
    if (orders[k] != kOrderSkip) orders[kept++] = orders[k];
  }
  std::memset(orders + kept, kOrderEnd, static_cast<size_t>(count - kept));
  return kept;
}

static int BreakRow(uint8_t parameter) { return 10 * (parameter >> 4) + (parameter & 0xF); }

void ClampBreaks(const xmp_module& module) {
  for (int t = 0; t < module.trk; ++t) {
    xmp_track* track = module.xxt[t];
    if (track == nullptr) continue;
    for (int r = 0; r < track->rows; ++r) {
      xmp_event& event = track->event[r];
      if (event.fxt == kBreakCommand && BreakRow(event.fxp) > kLastRow) event.fxp = 0x63;
      if (event.f2t == kBreakCommand && BreakRow(event.f2p) > kLastRow) event.f2p = 0x63;
    }
  }
}

// Reads the open file whole into the image block; gives its size or ends the program.
static uint32_t ReadImage(const char* name) {
  bool failed = false;
  const uint32_t size = SeekFile(0, 2, failed);
  if (!failed) SeekFile(0, 0, failed);
  if (failed) {
    CloseFile();
    FailModuleLoad(name, "cannot read the file");
  }
  if (size == 0) {
    CloseFile();
    FailModuleLoad(name, "the file is empty");
  }
  if (size > ImageCapacity) {
    const uint32_t address = AllocateBlock(size, failed);
    if (failed) {
      CloseFile();
      FailModuleLoad(name, "not enough memory");
    }
    ImageAddress = address;
    ImageCapacity = size;
  }
  const uint32_t delivered = ReadFile(LinearPointer(ImageAddress), size, failed);
  CloseFile();
  if (failed || delivered != size) FailModuleLoad(name, "cannot read the file");
  return size;
}

void LoadModule(const char* name) {
  if (Playing) StopPlayback();
  ModuleLoaded = false;
  bool failed = false;
  OpenFile(name, failed);
  if (failed) FailModuleLoad(name, "cannot open the file");
  const uint32_t size = ReadImage(name);

  uint8_t* image = LinearPointer(ImageAddress);
  if (size < kSignatureOffset + 4 || std::memcmp(image + kSignatureOffset, "SCRM", 4) != 0 ||
      image[kTypeOffset] != kModuleType) {
    FailModuleLoad(name, "not an S3M module");
  }
  const uint32_t listed = image[kOrderCountOffset] | image[kOrderCountOffset + 1] << 8;
  if (size < kHeaderBytes || listed == 0 || listed > 255 || kHeaderBytes + listed > size) {
    FailModuleLoad(name, "the module is damaged");
  }
  const int orders = CompactOrders(image + kHeaderBytes, static_cast<int>(listed));

  // Without the card nothing is heard: the scout alone takes the module, without the sample data,
  // and its ticks are the song's (MusicSilentDriver.cpp).
  const bool card = ActiveDriver == kCardDriver;
  const long bytes = static_cast<long>(size);
  Tracker& first = card ? Player : Scout;
  if (orders == 0) FailModuleLoad(name, "the module is damaged");
  if (!LoadTracker(first, image, bytes, card)) {
    FailModuleLoad(name, first.context == nullptr ? "not enough memory" : "the module is damaged");
  }
  // One tracker has taken the module: the others can only run out of memory.
  if (!card) {
    ReleaseTracker(Player);
    ReleaseTracker(Twin);
  } else if (!LoadTracker(Scout, image, bytes, false) || !LoadTracker(Twin, image, bytes, true)) {
    FailModuleLoad(name, "not enough memory");
  }
  xmp_module_info info;
  xmp_get_module_info(first.context, &info);
  OrderCount = static_cast<uint8_t>(orders);
  ChannelCount = static_cast<uint8_t>(info.mod->chn);
  ModuleLoaded = true;
}
