// The generated quorvint.dat: its size, every record header at its offset, palettes within six
// bits, the tunnel planes the scenes expect, the same bytes from every run of the generator, and
// two things the scenes' reading of the art relies on: the second texture's rows stand apart from
// the rows half a texture away (the word map's letters), and the warp window's picture is black
// where two slices overlap.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/ImageRecord.h"
#include "assets/ResourceLayout.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"
#include "tools/art/PackFiles.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::BuiltResourceFile;
using testsupport::ReadBytes;
using testsupport::RunChild;

TEST(ResourceFile, EveryRecordHeaderAndPaletteSitsAtItsOffset) {
  const std::vector<uint8_t> file = BuiltResourceFile();
  ASSERT_EQ(file.size(), kResourceFileBytes);
  struct Case {
    const char* entry;
    uint32_t offset;
    uint16_t width, height;
  };
  const Case cases[] = {
      {"FirstTexture", 128000, 256, 256},       {"WarpWindowPicture", 194314, 320, 200},
      {"SecondTexture", 259092, 256, 256},      {"OpeningPicture", 325406, 320, 200},
      {"OpeningWarpPicture", 390184, 320, 200}, {"FlipScenePicture", 582962, 320, 200},
      {"FinalePicture", 647740, 320, 200},      {"SecondWarpPicture", 712518, 320, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const uint8_t expected[10] = {'R',
                                  'I',
                                  'X',
                                  '3',
                                  uint8_t(c.width & 0xFF),
                                  uint8_t(c.width >> 8),
                                  uint8_t(c.height & 0xFF),
                                  uint8_t(c.height >> 8),
                                  0xAF,
                                  0x00};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + c.offset, file.begin() + c.offset + 10),
              std::vector<uint8_t>(expected, expected + 10));
    for (uint32_t i = 0; i < 768; ++i) ASSERT_LE(file[c.offset + 10 + i], 63) << "component " << i;
    const art::Entry* entry = art::FindEntry(c.entry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset, c.offset);
    EXPECT_EQ(entry->bytes, ImageRecordBytes(c.width, c.height));
  }
}

TEST(ResourceFile, GeneratorWritesTheSameBytesOnEveryRun) {
  testsupport::TempDir folder;
  ASSERT_EQ(RunChild({BuiltProgram("quorvint-make-data"), {(folder / "a.dat").string()}}).exit_code,
            0);
  ASSERT_EQ(RunChild({BuiltProgram("quorvint-make-data"), {(folder / "b.dat").string()}}).exit_code,
            0);
  const std::vector<uint8_t> a = ReadBytes(folder / "a.dat");
  EXPECT_EQ(a.size(), kResourceFileBytes);
  EXPECT_TRUE(a == ReadBytes(folder / "b.dat"));
  EXPECT_TRUE(a == BuiltResourceFile());
}

// U is the angle around the centre on aspect-corrected offsets (pixels are 1.2 times as tall as
// wide), V falls with the radius; neither has a seam.
TEST(ResourceFile, TunnelPlanesFormARoundSeamlessTunnel) {
  const std::vector<uint8_t> file = BuiltResourceFile();
  ASSERT_EQ(file.size(), kResourceFileBytes);
  const uint8_t* u = file.data() + kTunnelPlanesOffset;
  const uint8_t* v = u + kTunnelPlaneBytes;
  auto at = [](const uint8_t* plane, int x, int y) { return int(plane[y * 320 + x]); };
  auto circular = [](int a, int b) {
    const int d = (a - b) & 255;
    return d > 128 ? 256 - d : d;
  };
  // 60.5 pixels right of the centre and 50.5 rows above it lie at the same distance on screen.
  EXPECT_LE(std::abs(at(v, 220, 99) - at(v, 160, 49)), 1);
  EXPECT_LE(circular(at(u, 220, 99), at(u, 160, 49)), 66);
  EXPECT_GE(circular(at(u, 220, 99), at(u, 160, 49)), 62);
  EXPECT_GT(at(v, 200, 99), at(v, 300, 99));  // deeper towards the centre
  bool seen[256] = {};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      seen[at(u, x, y)] = true;
      const double dx = x - 159.5, dy = (y - 99.5) * 1.2;
      if (dx * dx + dy * dy < 40.0 * 40.0 || x == 319 || y == 199) continue;
      ASSERT_LE(circular(at(u, x, y), at(u, x + 1, y)), 2) << x << "," << y;
      ASSERT_LE(circular(at(u, x, y), at(u, x, y + 1)), 2) << x << "," << y;
    }
  }
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << "U never takes " << i;
}

// The relative luminance of each pixel of the image record at `offset` (6-bit palette).
std::vector<double> RecordLuminance(const std::vector<uint8_t>& file, uint32_t offset,
                                    uint32_t pixels) {
  auto linear = [](uint8_t six) {
    const double v = ((six << 2) | (six >> 4)) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  double entry[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = &file[offset + 10 + 3 * i];
    entry[i] = 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
  }
  std::vector<double> out(pixels);
  for (uint32_t i = 0; i < pixels; ++i) out[i] = entry[file[offset + 778 + i]];
  return out;
}

TEST(ResourceFile, ArtKeepsWhatTheScenesReadFromIt) {
  const std::vector<uint8_t> file = BuiltResourceFile();
  ASSERT_EQ(file.size(), kResourceFileBytes);
  // The word map fills its letters from the row 128 away from the rings round them.
  const std::vector<double> texture = RecordLuminance(file, 259092, 65536);
  double row[256] = {};
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) row[v] += texture[size_t(v) * 256 + u] / 256;
  }
  for (int v = 0; v < 128; ++v) {
    const double a = row[v], b = row[v + 128];
    EXPECT_GE(std::max(a, b) / std::min(a, b), 1.5) << "rows " << v << " and " << v + 128;
  }
  // The warp window's slices meet in rows 51-52, 101-102 and 147-152.
  const std::vector<double> window = RecordLuminance(file, 194314, 64000);
  for (int y : {51, 52, 101, 102, 147, 148, 149, 150, 151, 152}) {
    for (int x = 0; x < 320; ++x) ASSERT_LT(window[size_t(y) * 320 + x], 0.002) << x << "," << y;
  }
}

}  // namespace
