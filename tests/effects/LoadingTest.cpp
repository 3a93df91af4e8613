// What the scenes' loads leave in the work buffers: from a complete resource file every entry
// whole, up to its last byte; from a file cut inside an entry the bytes that were there, the rest
// of each buffer as it was, and the scene still runs.
#include <gtest/gtest.h>

#include <ostream>

#include "assets/ResourceLayout.h"
#include "effects/Scenes.h"
#include "tests/effects/SceneRig.h"

namespace {

using scenetest::Same;
using scenetest::Slice;
using scenetest::TheOutcome;

enum class From { kFile, kMarks };

// Bytes [at, at + size) of a buffer hold the file's bytes from `file_offset`, or the buffer's
// marks from before the run.
struct Region {
  int buffer;
  uint32_t at, size;
  From from;
  uint32_t file_offset = 0;
};

struct LoadCase {
  const char* name;
  void (*scene)();
  uint32_t file_bytes;
  std::vector<scenetest::SongStep> song;
  std::vector<scenetest::KeyPress> keys;
  bool real_music;
  std::vector<Region> regions;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

const std::vector<uint8_t>& Buffer(const scenetest::Outcome& out, int buffer) {
  switch (buffer) {
    case scenetest::kImage:
      return out.image;
    case scenetest::kTable:
      return out.table;
    case scenetest::kTexture:
      return out.texture;
    case scenetest::kAux:
      return out.aux;
    default:
      return out.palette;
  }
}

class Loading : public testing::TestWithParam<LoadCase> {};

TEST_P(Loading, LeavesInTheBuffersWhatTheFileHeld) {
  const LoadCase& c = GetParam();
  testsupport::MachineRun run;
  std::vector<uint8_t> file = scenetest::ResourceFixture();
  file.resize(c.file_bytes);
  ASSERT_EQ(scenetest::RunRig(
                run, file,
                {.scenes = {c.scene}, .song = c.song, .keys = c.keys, .real_music = c.real_music}),
            0);
  const scenetest::Outcome& out = TheOutcome();
  ASSERT_TRUE(out.returned);
  const std::vector<uint8_t> whole = scenetest::ResourceFixture();
  for (const Region& r : c.regions) {
    const std::vector<uint8_t>& buffer = Buffer(out, r.buffer);
    const std::vector<uint8_t> want =
        r.from == From::kFile
            ? Slice(whole, r.file_offset, r.size)
            : Slice(scenetest::Marks(r.buffer, static_cast<uint32_t>(buffer.size())), r.at, r.size);
    EXPECT_TRUE(Same(Slice(buffer, r.at, r.size), want))
        << "buffer " << r.buffer << " bytes " << r.at << " to " << r.at + r.size;
  }
}

using scenetest::kAux;
using scenetest::kImage;
using scenetest::kPalette;
using scenetest::kTable;
using scenetest::kTexture;
constexpr uint32_t kWhole = kResourceFileBytes;

INSTANTIATE_TEST_SUITE_P(
    Cases, Loading,
    testing::Values(
        // The last entry up to the file's last byte, 777295.
        LoadCase{"SecondWarpPictureToTheLastByte",
                 RunSecondWarp,
                 kWhole,
                 {{0, 21, 0}},
                 {},
                 false,
                 {{kPalette, 0, 768, From::kFile, kSecondWarpPictureOffset + 10},
                  {kImage, 0, 64000, From::kFile, kSecondWarpPictureOffset + 778}}},
        LoadCase{"FlipScenePicture",
                 RunFlipPicture,
                 kWhole,
                 {{0, 22, 0}, {1, 24, 0}},
                 {},
                 false,
                 {{kPalette, 0, 768, From::kFile, kFlipScenePictureOffset + 10},
                  {kImage, 0, 64000, From::kFile, kFlipScenePictureOffset + 778}}},
        LoadCase{"WarpWindowPicture",
                 RunWarpWindow,
                 kWhole,
                 {{0, 0, 0}},
                 {},
                 false,
                 {{kPalette, 0, 768, From::kFile, kWarpWindowPictureOffset + 10},
                  {kImage, 0, 64000, From::kFile, kWarpWindowPictureOffset + 778}}},
        LoadCase{"FastTunnelPlanesAndSecondTexture",
                 RunFastTunnel,
                 kWhole,
                 {{0, 26, 0}},
                 {},
                 false,
                 {{kTable, 0, 64000, From::kFile, kTunnelPlanesOffset},
                  {kTable, 64000, 64000, From::kMarks},
                  {kImage, 0, 64000, From::kFile, kTunnelPlanesOffset + 64000},
                  {kPalette, 0, 768, From::kFile, kSecondTextureOffset + 10},
                  {kTexture, 0, 65536, From::kFile, kSecondTextureOffset + 778}}},
        LoadCase{"FinalePicture",
                 RunFinale,
                 kWhole,
                 {},
                 {{0}},
                 true,
                 {{kPalette, 0, 768, From::kFile, kFinalePictureOffset + 10},
                  {kImage, 0, 64000, From::kFile, kFinalePictureOffset + 778}}},
        // Cut 1000 bytes into the pixels of the last picture.
        LoadCase{"CutInsideSecondWarpPicture",
                 RunSecondWarp,
                 kSecondWarpPictureOffset + 778 + 1000,
                 {{0, 21, 0}},
                 {},
                 false,
                 {{kPalette, 0, 768, From::kFile, kSecondWarpPictureOffset + 10},
                  {kImage, 0, 1000, From::kFile, kSecondWarpPictureOffset + 778},
                  {kImage, 1000, 63000, From::kMarks}}},
        // Cut inside the second half of the word-map table: nothing of the textures arrives.
        LoadCase{"CutInsideTheWordMapTable",
                 RunWordMap,
                 100000,
                 {{0, 12, 0}, {1, 16, 0}},
                 {},
                 false,
                 {{kTable, 0, 100000, From::kFile, 0},
                  {kTable, 100000, 28000, From::kMarks},
                  {kPalette, 0, 768, From::kMarks},
                  {kTexture, 0, 65536, From::kMarks}}},
        // Cut 5000 bytes into the band's source: the planes lie past the end and read nothing,
        // so the opening picture stays in ImageBuffer; the first texture, early in the file,
        // still arrives.
        LoadCase{"CutInsideTheOpeningWarpPicture",
                 RunOpeningWarp,
                 kOpeningWarpPictureOffset + 778 + 5000,
                 {{0, 0, 30}, {1, 4, 0}},
                 {},
                 false,
                 {{kAux, 0, 5000, From::kFile, kOpeningWarpPictureOffset + 778},
                  {kAux, 5000, 60536, From::kMarks},
                  {kTable, 0, 128000, From::kMarks},
                  {kImage, 0, 64000, From::kFile, kOpeningPictureOffset + 778},
                  {kPalette, 0, 768, From::kFile, kFirstTextureOffset + 10},
                  {kTexture, 0, 65536, From::kFile, kFirstTextureOffset + 778}}}),
    scenetest::CaseName());

}  // namespace
