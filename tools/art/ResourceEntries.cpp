// Placing entries into a resource file image and finding them in it.
#include "tools/art/ResourceEntries.h"

#include <algorithm>
#include <cassert>

#include "assets/ImageRecord.h"

namespace art {

// Copies records and tables into a file image and gives views of them, with each position taken
// from the Entry, whose pointer FindEntry returns straight from kEntries. The views own nothing:
// they are valid only while the underlying buffer lives and is not resized. They check no ranges,
// so the span passed in must cover the entry.
const Entry* FindEntry(std::string_view name) {
  for (const Entry& entry : kEntries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

int EntryWidth(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::kTexture:
      return kTextureSide;
    case EntryKind::kPicture:
      return kPictureWidth;
    default:
      return 0;
  }
}

int EntryHeight(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::kTexture:
      return kTextureSide;
    case EntryKind::kPicture:
      return kPictureHeight;
    default:
      return 0;
  }
}

std::vector<uint8_t> EmptyResourceFile() { return std::vector<uint8_t>(kResourceFileBytes, 0); }

// The assertions disappear in an NDEBUG build, and the copies then trust the sizes given. Width
// and height come from the entry's kind, so a raw table would give 0 x 0 and must go through
// PutTable.
void PutImage(std::vector<uint8_t>& file, const Entry& entry, std::span<const uint8_t> palette,
              std::span<const uint8_t> pixels) {
  const int width = EntryWidth(entry), height = EntryHeight(entry);
  assert(IsImageRecord(entry) && file.size() == kResourceFileBytes);
  assert(palette.size() == kPaletteBytes && pixels.size() == size_t(width) * height);
  uint8_t* record = file.data() + entry.offset;
  WriteImageRecordHeader(record, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  std::copy(palette.begin(), palette.end(), record + kRecordPaletteOffset);
  std::copy(pixels.begin(), pixels.end(), record + kRecordPixelsOffset);
}

// The tunnel planes go in as one block, U followed directly by V.
void PutTable(std::vector<uint8_t>& file, const Entry& entry, std::span<const uint8_t> bytes) {
  assert(!IsImageRecord(entry) && bytes.size() == entry.bytes);
  std::copy(bytes.begin(), bytes.end(), file.begin() + entry.offset);
}

std::span<const uint8_t> EntryHeader(std::span<const uint8_t> file, const Entry& entry) {
  return file.subspan(entry.offset, kRecordHeaderBytes);
}

std::span<const uint8_t> EntryPalette(std::span<const uint8_t> file, const Entry& entry) {
  return file.subspan(entry.offset + kRecordPaletteOffset, kPaletteBytes);
}

std::span<const uint8_t> EntryPixels(std::span<const uint8_t> file, const Entry& entry) {
  // The pixels are whatever remains of the record after its header and palette, so this makes
  // sense for image records only.
  return file.subspan(entry.offset + kRecordPixelsOffset, entry.bytes - kRecordPixelsOffset);
}

std::span<const uint8_t> EntryTable(std::span<const uint8_t> file, const Entry& entry) {
  return file.subspan(entry.offset, entry.bytes);
}

}  // namespace art
