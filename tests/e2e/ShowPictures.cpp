// The drawing rules written out plainly, independent of the kernels the program uses.
#include "tests/e2e/ShowPictures.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "assets/ResourceLayout.h"
#include "assets/SpriteFrames.h"
#include "hosts/common/RecordFormat.h"

namespace e2e {

// Works out the screens and palettes a run should show from the bytes of quorvint.dat and the
// sprite frames, and tells which scene each trace line belongs to. A ShowData loads the file once;
// its methods build 64000-byte pictures or hash palettes at the record offsets the caller passes.
// TurnedPicture and DrawWarp then work on such pictures, and DrawWarp paints only its band, so the
// rest of the screen must already be filled. Palettes and screens go through one hash function,
// which lets TellScenes match trace lines without having their pixels.
uint64_t HashOfBytes(const uint8_t* bytes, size_t size) { return hosts::TraceHash(bytes, size); }
uint64_t HashOf(const Screen& screen) { return HashOfBytes(screen.data(), screen.size()); }

ShowData::ShowData(const fs::path& data_dir) : file_(ReadBytes(data_dir / "quorvint.dat")) {
  // The methods below index file_ without bounds checks, so a short file has to be refused here.
  if (file_.size() < kResourceFileBytes) throw std::runtime_error("quorvint.dat is too short");
}

uint64_t ShowData::PaletteHash(uint32_t record) const {
  return HashOfBytes(&file_[PaletteOf(record)], kPaletteBytes);
}

Screen ShowData::Picture(uint32_t record) const {
  const auto* pixels = &file_[record + kRecordPixelsOffset];
  return Screen(pixels, pixels + kPicturePixels);
}

Screen ShowData::TunnelFrame(uint32_t texture_record, uint16_t offset) const {
  const uint8_t* u = &file_[kTunnelPlanesOffset];
  const uint8_t* v = u + kTunnelPlaneBytes;
  const uint8_t* texture = &file_[texture_record + kRecordPixelsOffset];
  Screen screen(kPicturePixels);
  for (uint32_t i = 0; i < kPicturePixels; ++i) {
    // v picks the row and u the column of a 256x256 texture. The mask wraps the scroll: u = 255, v
    // = 255 and offset 1 give 65536, which is texel 0 again.
    screen[i] = texture[(256u * v[i] + u[i] + offset) & 0xFFFF];
  }
  return screen;
}

Screen ShowData::WordMapFrame(uint32_t texture_record, uint16_t offset) const {
  const uint8_t* table = &file_[kWordMapTableOffset];
  const uint8_t* texture = &file_[texture_record + kRecordPixelsOffset];
  Screen screen(kPicturePixels);
  for (uint32_t i = 0; i < kPicturePixels; ++i) {
    // The words overlap, low byte first, since i moves one byte a pixel: table bytes 10, 20, 30
    // give 5130 and then 7700. The last pixel reads table[64000], so the table takes one byte more
    // than a picture.
    screen[i] = texture[(table[i] + 256u * table[i + 1] + offset) & 0xFFFF];
  }
  return screen;
}

Screen TurnedPicture(const Screen& picture) {
  Screen screen(kPicturePixels, 0);
  // Starts at 1 because k = 0 would read picture[64000], past the end; offset 1 takes
  // picture[63999], and picture[0] is not used.
  for (uint32_t k = 1; k < kPicturePixels; ++k) screen[k] = picture[kPicturePixels - k];
  return screen;
}

void DrawWarp(Screen& screen, const Screen& source, const Band& band, uint64_t frames_before) {
  static const std::array<uint8_t, 256> sine = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      // Entries run from 138 to 164, so the four added for a pixel come to between 552 and 656.
      table[i] = static_cast<uint8_t>(std::lround(151 + 13 * std::sin(2 * M_PI * i / 256)));
    }
    return table;
  }();
  // After F frames the phases are (-F, 2F, -3F, 4F); pixel (r, x) of the band takes the table at
  // p0 + 2r, p1 + r, p2 + x and p3 + 2x.
  const auto f = static_cast<uint8_t>(frames_before);
  // The casts keep the phases modulo 256: after 1 frame they are 255, 2, 253 and 4, and after 256
  // frames they are back at 0.
  const uint8_t p0 = static_cast<uint8_t>(-f), p1 = static_cast<uint8_t>(2 * f);
  const uint8_t p2 = static_cast<uint8_t>(-3 * f), p3 = static_cast<uint8_t>(4 * f);
  for (uint32_t r = 0; r < band.rows; ++r) {
    for (uint32_t x = 0; x < kPictureWidth; ++x) {
      const uint32_t s = sine[static_cast<uint8_t>(p0 + 2 * r)] +
                         sine[static_cast<uint8_t>(p1 + r)] + sine[static_cast<uint8_t>(p2 + x)] +
                         sine[static_cast<uint8_t>(p3 + 2 * x)];
      const uint32_t k = kPictureWidth * r + x;
      // at() throws if a band reaches past its source. For kOpeningBand the furthest index
      // possible is 17600 + 20 + 23679 + 656 = 41955.
      screen[kPictureWidth * band.top + k] = source.at(band.base + band.added + k + s);
    }
  }
}

uint64_t SpritePaletteHash() { return HashOfBytes(SpriteFrame(1) + kRecordPaletteOffset, 768); }

uint64_t BlankScreenHash() { return HashOf(Screen(kPicturePixels, 0)); }

std::vector<int> TellScenes(const Trace& trace, const ShowData& data) {
  const uint64_t sprite = SpritePaletteHash();
  const uint64_t opening = data.PaletteHash(kOpeningPictureOffset);
  const uint64_t opening_warp = data.PaletteHash(kOpeningWarpPictureOffset);
  const uint64_t second_texture = data.PaletteHash(kSecondTextureOffset);
  const uint64_t second_warp = data.PaletteHash(kSecondWarpPictureOffset);
  const uint64_t flip = data.PaletteHash(kFlipScenePictureOffset);
  const uint64_t window = data.PaletteHash(kWarpWindowPictureOffset);
  const uint64_t finale = data.PaletteHash(kFinalePictureOffset);
  const uint64_t word_map_starts = HashOf(data.WordMapFrame(kFirstTextureOffset, 0));

  std::vector<int> scenes;
  // Stays set once the word map's first frame is met, so the lines must be in the order of the
  // run.
  bool word_map_seen = false;
  for (const TraceLine& line : trace) {
    int scene = -1;
    if (line.mode != 0x13) {
      // Tested before the palettes because the second texture's palette means scene 4 under border
      // 255 but scene 7 under another border.
      scene = 0;
    } else if (line.border == 255) {
      // Only the tunnel and the word map show border 255; the word map keeps the tunnel's palette
      // until its change of texture, so its first frame tells where it begins.
      word_map_seen = word_map_seen || line.screen_hash == word_map_starts;
      scene = word_map_seen || line.palette_hash == second_texture ? 4 : 3;
    } else if (line.palette_hash == sprite) {
      scene = 1;
    } else if (line.palette_hash == opening || line.palette_hash == opening_warp) {
      scene = 2;
    } else if (line.palette_hash == second_warp) {
      scene = 5;
    } else if (line.palette_hash == flip) {
      scene = 6;
    } else if (line.palette_hash == second_texture) {
      scene = 7;
    } else if (line.palette_hash == window) {
      scene = 8;
    } else if (line.palette_hash == finale) {
      scene = 9;
    }
    scenes.push_back(scene);
  }
  return scenes;
}

}  // namespace e2e
