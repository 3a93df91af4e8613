// quorvint-unpack and quorvint-pack: the round trip, the exact palette, true-colour reduction,
// and clear refusals of wrong sizes, damaged PNGs and short files.
#include <gtest/gtest.h>

#include <fstream>

#include "assets/ImageRecord.h"
#include "tests/tools/art/ArtFixtures.h"
#include "tools/art/PngIo.h"

namespace {

using arttest::BuiltResourceFile;
using arttest::ReadBytes;
using arttest::TempFolder;
namespace fs = std::filesystem;

void Unpack(const std::vector<uint8_t>& file, const fs::path& dir) {
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(art::UnpackResourceFile(file, dir, warnings, error)) << error;
  EXPECT_TRUE(warnings.empty());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  ASSERT_TRUE(art::WriteWholeFile(path, bytes, error)) << error;
}

// An indexed PNG of width x height, every pixel index (x + y) & 255, a grey palette.
void WriteIndexed(const fs::path& path, int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * height), palette(768);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint8_t(x + y);
  }
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i / 3);
  std::string error;
  ASSERT_TRUE(art::WritePng(path, width, height, pixels, palette, error)) << error;
}

void WriteGrey(const fs::path& path, int width, int height) {
  std::string error;
  ASSERT_TRUE(art::WritePng(path, width, height, std::vector<uint8_t>(size_t(width) * height, 7),
                            {}, error))
      << error;
}

void WriteRgb(const fs::path& path, int width, int height) {
  std::string error;
  ASSERT_TRUE(art::WriteRgbPng(path, width, height,
                               std::vector<uint8_t>(size_t(width) * height * 3, 90), error))
      << error;
}

TEST(Pack, UnpackThenPackGivesTheIdenticalFile) {
  TempFolder folder;
  const std::vector<uint8_t> original = ReadBytes(BuiltResourceFile());
  Unpack(original, folder.path());
  for (const art::Entry& entry : art::kEntries) {
    for (const std::string& stem : art::EntryFileStems(entry)) {
      EXPECT_TRUE(fs::exists(folder / (stem + ".png"))) << stem;
    }
  }
  std::vector<uint8_t> packed;
  std::string error;
  ASSERT_TRUE(art::PackFolder(folder.path(), packed, error)) << error;
  EXPECT_TRUE(packed == original);

  // The command-line tools do the same.
  const std::string dir = (folder / "cli").string(), out = (folder / "cli.dat").string();
  ASSERT_EQ(std::system((arttest::Tool("quorvint-unpack").string() + " " +
                         BuiltResourceFile().string() + " " + dir)
                            .c_str()),
            0);
  ASSERT_EQ(std::system((arttest::Tool("quorvint-pack").string() + " " + dir + " " + out).c_str()),
            0);
  EXPECT_TRUE(ReadBytes(out) == original);
}

// Every 6-bit component survives widening and narrowing; foreign 8-bit ones round to nearest.
TEST(Pack, IndexedPngKeepsItsPaletteToSixBits) {
  for (int c = 0; c < 64; ++c) {
    EXPECT_EQ(art::NarrowComponent(art::WidenComponent(uint8_t(c))), c);
  }
  const struct {
    uint8_t eight, six;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {130, 32}, {129, 32}, {253, 63}, {255, 63}, {126, 31}};
  for (const auto& c : cases) EXPECT_EQ(art::NarrowComponent(c.eight), c.six) << int(c.eight);

  TempFolder folder;
  Unpack(ReadBytes(BuiltResourceFile()), folder.path());
  std::vector<uint8_t> pixels(64000), palette(768, 0);
  for (size_t i = 0; i < 64000; ++i) pixels[i] = uint8_t(i % 8);
  for (size_t i = 0; i < 8; ++i) palette[i] = cases[i].eight;
  std::string error;
  ASSERT_TRUE(art::WritePng(folder / "FinalePicture.png", 320, 200, pixels, palette, error));
  std::vector<uint8_t> packed;
  ASSERT_TRUE(art::PackFolder(folder.path(), packed, error)) << error;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(packed[kFinalePictureOffset + 10 + i], cases[i].six) << i;
  }
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(),
                         packed.begin() + kFinalePictureOffset + kRecordPixelsOffset));
}

// A true-colour picture is reduced to 256 colours that reproduce it closely: flat areas exactly
// enough, a smooth gradient on average over small blocks (the dithering).
TEST(Pack, TrueColourPngIsReducedWithDithering) {
  TempFolder folder;
  Unpack(ReadBytes(BuiltResourceFile()), folder.path());
  std::vector<uint8_t> rgb(64000 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &rgb[(size_t(y) * 320 + x) * 3];
      if (y < 100) {  // four flat colours
        const int q = x / 80;
        p[0] = uint8_t(q == 0 ? 200 : 20);
        p[1] = uint8_t(q == 1 ? 180 : 40);
        p[2] = uint8_t(q == 2 ? 240 : 60 + 40 * (q == 3));
      } else {  // a three-channel gradient
        p[0] = uint8_t(x * 255 / 319);
        p[1] = uint8_t((y - 100) * 255 / 99);
        p[2] = uint8_t(255 - x * 200 / 319);
      }
    }
  }
  std::string error;
  ASSERT_TRUE(art::WriteRgbPng(folder / "SecondWarpPicture.png", 320, 200, rgb, error));
  std::vector<uint8_t> packed;
  ASSERT_TRUE(art::PackFolder(folder.path(), packed, error)) << error;
  const uint8_t* palette = packed.data() + kSecondWarpPictureOffset + 10;
  const uint8_t* pixels = packed.data() + kSecondWarpPictureOffset + kRecordPixelsOffset;
  auto shown = [&](int x, int y, int c) {
    return int(art::WidenComponent(palette[3 * pixels[y * 320 + x] + c]));
  };
  // Each pixel of a flat area is close; 8 x 8 blocks are on average very close everywhere.
  for (int x = 0; x < 320; x += 7) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown(x, 50, c), rgb[(50 * 320 + x) * 3 + c], 16);
  }
  double total = 0, worst = 0;
  int blocks = 0;
  for (int by = 0; by + 8 <= 200; by += 8) {
    for (int bx = 0; bx + 8 <= 320; bx += 8) {
      for (int c = 0; c < 3; ++c) {
        int want = 0, got = 0;
        for (int y = by; y < by + 8; ++y) {
          for (int x = bx; x < bx + 8; ++x) {
            want += rgb[(size_t(y) * 320 + x) * 3 + c];
            got += shown(x, y, c);
          }
        }
        const double error = std::abs(got - want) / 64.0;
        total += error;
        worst = std::max(worst, error);
        ++blocks;
      }
    }
  }
  EXPECT_LT(total / blocks, 1.5);
  EXPECT_LT(worst, 8.0);
}

// Each case replaces or adds one file in a good folder; pack must refuse with a message that
// names the entry and the size it expects.
TEST(Pack, RefusesWrongSizesNamingTheEntryAndTheSizeExpected) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& dir);
    const char* message;
  };
  const Case cases[] = {
      {"texture of picture size",
       [](const fs::path& d) { WriteIndexed(d / "FirstTexture.png", 320, 200); },
       "FirstTexture.png: 320 x 200 pixels; FirstTexture must be 256 x 256"},
      {"picture of texture size",
       [](const fs::path& d) { WriteIndexed(d / "FinalePicture.png", 256, 256); },
       "FinalePicture.png: 256 x 256 pixels; FinalePicture must be 320 x 200"},
      {"true-colour picture one row short",
       [](const fs::path& d) { WriteRgb(d / "OpeningPicture.png", 320, 199); },
       "OpeningPicture.png: 320 x 199 pixels; OpeningPicture must be 320 x 200"},
      {"plane one row short",
       [](const fs::path& d) { WriteGrey(d / "TunnelPlanes-V.png", 320, 199); },
       "TunnelPlanes-V.png: 320 x 199 pixels; TunnelPlanes-V must be 320 x 200"},
      {"word map of picture size",
       [](const fs::path& d) { WriteGrey(d / "WordMapTable.png", 320, 200); },
       "WordMapTable.png: 320 x 200 pixels; WordMapTable must be 320 x 400"},
      {"raw word map one byte short",
       [](const fs::path& d) {
         fs::remove(d / "WordMapTable.png");
         WriteFile(d / "WordMapTable.bin", std::vector<uint8_t>(127999));
       },
       "WordMapTable.bin: 127999 bytes; WordMapTable must be 128000 bytes"},
      {"raw plane too long",
       [](const fs::path& d) {
         fs::remove(d / "TunnelPlanes-U.png");
         WriteFile(d / "TunnelPlanes-U.bin", std::vector<uint8_t>(64001));
       },
       "TunnelPlanes-U.bin: 64001 bytes; TunnelPlanes-U must be 64000 bytes"},
      {"plane in colour", [](const fs::path& d) { WriteRgb(d / "TunnelPlanes-U.png", 320, 200); },
       "TunnelPlanes-U.png: must be an 8-bit greyscale PNG"},
      {"table given twice",
       [](const fs::path& d) { WriteFile(d / "WordMapTable.bin", std::vector<uint8_t>(128000)); },
       "WordMapTable: both WordMapTable.png and WordMapTable.bin exist"},
      {"table missing", [](const fs::path& d) { fs::remove(d / "TunnelPlanes-V.png"); },
       "TunnelPlanes: neither TunnelPlanes-V.png nor TunnelPlanes-V.bin is in"},
      {"picture missing", [](const fs::path& d) { fs::remove(d / "SecondWarpPicture.png"); },
       "SecondWarpPicture.png: cannot be opened"},
  };
  TempFolder folder;
  const std::vector<uint8_t> original = ReadBytes(BuiltResourceFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = folder / c.what;
    Unpack(original, dir);
    c.make(dir);
    std::vector<uint8_t> packed;
    std::string error;
    EXPECT_FALSE(art::PackFolder(dir, packed, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(Pack, DamagedPngsGiveAClearErrorNamingTheFile) {
  TempFolder folder;
  const std::vector<uint8_t> original = ReadBytes(BuiltResourceFile());
  Unpack(original, folder / "good");
  const std::vector<uint8_t> good = ReadBytes(folder / "good" / "FlipScenePicture.png");
  arttest::RawPng big_palette;  // an indexed image with 257 palette entries
  big_palette.Header(2, 1, 3);
  std::vector<uint8_t> entries(257 * 3, 40);
  big_palette.Chunk("PLTE", entries);
  big_palette.Data({0, 1, 2});
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x55;  // inside the image data: its checksum no longer holds
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)),
       "FlipScenePicture.png: damaged or unreadable PNG"},
      {"one byte changed", flipped, "FlipScenePicture.png: damaged or unreadable PNG"},
      {"no PNG at all", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'},
       "FlipScenePicture.png: not a PNG file"},
      {"257 palette entries", big_palette.bytes(),
       "FlipScenePicture.png: damaged or unreadable PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = folder / c.what;
    Unpack(original, dir);
    WriteFile(dir / "FlipScenePicture.png", c.bytes);
    std::vector<uint8_t> packed;
    std::string error;
    EXPECT_FALSE(art::PackFolder(dir, packed, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Unpack takes any file of at least the full size; headers it does not expect are reported and
// repaired by pack, since the presentation never reads them.
TEST(Pack, UnpackNeedsAWholeFileAndReportsForeignHeaders) {
  TempFolder folder;
  std::vector<uint8_t> file = ReadBytes(BuiltResourceFile());
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_FALSE(
      art::UnpackResourceFile(std::span(file).first(777295), folder / "short", warnings, error));
  EXPECT_NE(error.find("777295 bytes"), std::string::npos) << error;

  std::vector<uint8_t> odd = file;
  odd.resize(777296 + 100, 0xEE);  // bytes past the end are ignored
  odd[kSecondTextureOffset] = 'X';
  odd[kFinalePictureOffset + 4] = 0x41;
  ASSERT_TRUE(art::UnpackResourceFile(odd, folder / "odd", warnings, error)) << error;
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("SecondTexture"), std::string::npos);
  EXPECT_NE(warnings[1].find("FinalePicture"), std::string::npos);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(art::PackFolder(folder / "odd", packed, error)) << error;
  EXPECT_TRUE(packed == file);
}

TEST(Pack, CommandLinesHaveHelpOneLineErrorsAndExitCodes) {
  TempFolder folder;
  const std::string pack = arttest::Tool("quorvint-pack").string();
  const std::string unpack = arttest::Tool("quorvint-unpack").string();
  const std::string make = arttest::Tool("quorvint-make-data").string();
  const std::string missing = (folder / "missing").string();
  const struct {
    std::string command;
    int exit_code;
    const char* message;  // in the single line on stderr, or nullptr for none
  } cases[] = {
      {pack + " --help", 0, nullptr},
      {unpack + " --help", 0, nullptr},
      {make + " --help", 0, nullptr},
      {pack, 2, "usage: quorvint-pack DIR FILE"},
      {unpack + " a b c", 2, "usage: quorvint-unpack FILE DIR"},
      {make, 2, "usage: quorvint-make-data FILE"},
      {unpack + " " + missing + ".dat " + missing, 1, "cannot be opened"},
      {pack + " " + missing + " " + missing + ".dat", 1, "not a folder"},
      {make + " " + missing + "/no/such/folder.dat", 1, "cannot be created"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string err;
    EXPECT_EQ(arttest::RunCommand(c.command, folder / "err.txt", err), c.exit_code);
    if (c.message == nullptr) {
      EXPECT_EQ(err, "");
    } else if (c.exit_code == 1) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    } else {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

}  // namespace
