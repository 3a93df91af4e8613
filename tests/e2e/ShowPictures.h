// What the show must put on the screen, worked out here from the data files by the drawing rules
// (a picture copied whole, turned by half a turn, a tunnel or word-map frame at a scroll offset, a
// sine-warp band after so many warp frames), and which scene a trace line shows, told by what can
// be seen: the palette, the border colour, the mode and, for the one hand-over that keeps both,
// the word map's first frame. The expected screens are compared with the trace by their hashes.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/e2e/ShowRun.h"

namespace e2e {

using Screen = std::vector<uint8_t>;  // 64000 palette indices, row by row

uint64_t HashOf(const Screen& screen);
uint64_t HashOfBytes(const uint8_t* bytes, size_t size);

// A sine-warp band: its first screen row, its height, the source base and the added constant.
struct Band {
  uint32_t top = 0;
  uint32_t rows = 0;
  uint32_t base = 0;
  uint32_t added = 0;
};
constexpr Band kOpeningBand = {55, 74, 17600, 20};
constexpr Band kSecondBand = {45, 104, 13440, 20};
constexpr Band WindowBand(uint32_t base) { return {75, 50, base, 40}; }

// The contents of quorvint.dat.
class ShowData {
 public:
  explicit ShowData(const fs::path& data_dir = BuiltDataDir());

  uint64_t PaletteHash(uint32_t record) const;  // of the record's 768 palette bytes
  Screen Picture(uint32_t record) const;        // a 320x200 record's pixels
  // One tunnel frame from the tunnel planes and a 256x256 texture record at `offset`.
  Screen TunnelFrame(uint32_t texture_record, uint16_t offset) const;
  // One word-map frame from the word table and a texture record at `offset`.
  Screen WordMapFrame(uint32_t texture_record, uint16_t offset) const;

 private:
  std::vector<uint8_t> file_;
};

Screen TurnedPicture(const Screen& picture);  // offset k gets picture[64000 - k], offset 0 gets 0

// Draws one warp frame of `band` from `source` into `screen`, with the phases as they stand after
// `frames_before` warp frames in the whole run.
void DrawWarp(Screen& screen, const Screen& source, const Band& band, uint64_t frames_before);

uint64_t SpritePaletteHash();
uint64_t BlankScreenHash();

// The scene each trace line shows: 0 for text mode, 1 to 9, -1 for a picture no scene shows.
std::vector<int> TellScenes(const Trace& trace, const ShowData& data);

}  // namespace e2e
