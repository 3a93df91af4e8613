// The ten entries of quorvint.dat as the tools see them: name, kind, place and size, and the
// operations that put an entry into a whole file image or take it out again. A file image is
// always exactly kResourceFileBytes long; putting a record writes its header as well.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "assets/ResourceLayout.h"

namespace art {

enum class EntryKind {
  kWordMapTable,  // 128000 raw bytes
  kTexture,       // image record, 256 x 256
  kPicture,       // image record, 320 x 200
  kTunnelPlanes,  // two raw planes of 64000 bytes, U then V
};

struct Entry {
  std::string_view name;
  EntryKind kind = EntryKind::kPicture;
  uint32_t offset = 0;  // where the entry (a record's header, or a table's first byte) begins
  uint32_t bytes = 0;   // the whole entry, header and palette included
};

// In file order.
inline constexpr std::array<Entry, 10> kEntries{{
    {"WordMapTable", EntryKind::kWordMapTable, kWordMapTableOffset, kWordMapTableBytes},
    {"FirstTexture", EntryKind::kTexture, kFirstTextureOffset, kTextureRecordBytes},
    {"WarpWindowPicture", EntryKind::kPicture, kWarpWindowPictureOffset, kPictureRecordBytes},
    {"SecondTexture", EntryKind::kTexture, kSecondTextureOffset, kTextureRecordBytes},
    {"OpeningPicture", EntryKind::kPicture, kOpeningPictureOffset, kPictureRecordBytes},
    {"OpeningWarpPicture", EntryKind::kPicture, kOpeningWarpPictureOffset, kPictureRecordBytes},
    {"TunnelPlanes", EntryKind::kTunnelPlanes, kTunnelPlanesOffset, 2 * kTunnelPlaneBytes},
    {"FlipScenePicture", EntryKind::kPicture, kFlipScenePictureOffset, kPictureRecordBytes},
    {"FinalePicture", EntryKind::kPicture, kFinalePictureOffset, kPictureRecordBytes},
    {"SecondWarpPicture", EntryKind::kPicture, kSecondWarpPictureOffset, kPictureRecordBytes},
}};

// The entry called `name`, or nullptr.
const Entry* FindEntry(std::string_view name);

inline bool IsImageRecord(const Entry& entry) {
  return entry.kind == EntryKind::kTexture || entry.kind == EntryKind::kPicture;
}
// Width and height of an image record entry (0 x 0 for the raw tables).
int EntryWidth(const Entry& entry);
int EntryHeight(const Entry& entry);

// A whole resource file in memory: exactly kResourceFileBytes, zero-filled.
std::vector<uint8_t> EmptyResourceFile();

// Writes an image record: its header, the 768-byte palette (6-bit components) and the pixels
// (width x height). Sizes are the caller's to get right (checked by assertion).
void PutImage(std::vector<uint8_t>& file, const Entry& entry, std::span<const uint8_t> palette,
              std::span<const uint8_t> pixels);
// Writes a raw table entry's bytes (all of them: 128000 for either table).
void PutTable(std::vector<uint8_t>& file, const Entry& entry, std::span<const uint8_t> bytes);

// The parts of an entry inside a whole file image.
std::span<const uint8_t> EntryHeader(std::span<const uint8_t> file, const Entry& entry);
std::span<const uint8_t> EntryPalette(std::span<const uint8_t> file, const Entry& entry);
std::span<const uint8_t> EntryPixels(std::span<const uint8_t> file, const Entry& entry);
std::span<const uint8_t> EntryTable(std::span<const uint8_t> file, const Entry& entry);

}  // namespace art
