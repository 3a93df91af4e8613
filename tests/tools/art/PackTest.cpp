// quorvint-unpack and quorvint-pack: the round trip, the exact palette, true-colour reduction, and
// clear refusals of pictures and folders pack cannot use (in process, and by the built program
// with its exit code and one line), of short files and of bad command lines; and of what is not
// a file at all (folders, pipes, devices, link loops, files far too large), which neither tool
// reads whole, waits on or aborts over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "assets/ImageRecord.h"
#include "assets/ResourceLayout.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"
#include "tests/tools/art/RawPng.h"
#include "tools/art/PackFiles.h"
#include "tools/art/PngIo.h"

namespace {

using testsupport::BuiltDataDir;
using testsupport::BuiltProgram;
using testsupport::BuiltResourceFile;
using testsupport::ChildResult;
using testsupport::ReadBytes;
using testsupport::RunChild;
using testsupport::TempDir;
namespace fs = std::filesystem;

// Goes through the library call, not the built program. An ASSERT works only in a function that
// returns void, and its failure leaves just this helper: the calling test carries on, with a
// folder that may be incomplete. The file must unpack without a warning, so tests of odd headers
// or palettes call UnpackResourceFile themselves.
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

// Reads a file, changes its bytes, writes it back.
void Change(const fs::path& path, const std::function<void(std::vector<uint8_t>&)>& change) {
  // The change gets the whole file as a vector and may resize it as well as alter bytes; what it
  // leaves is written as the new contents. Checksums stay as they were unless the change itself
  // sets them.
  std::vector<uint8_t> bytes = ReadBytes(path);
  change(bytes);
  WriteFile(path, bytes);
}

// An indexed PNG of width x height, every pixel index (x + y) & 255, a grey palette.
void WriteIndexed(const fs::path& path, int width, int height) {
  // At 320 x 200 the largest sum is 319 + 199 = 518, which wraps to 6, so the picture uses all 256
  // indices. ShortenPalette depends on that: it needs pixels whose index lies past the fourth
  // entry.
  std::vector<uint8_t> pixels(size_t(width) * height), palette(768);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint8_t(x + y);
  }
  // Three neighbouring bytes share one value, so entry k is the grey (k, k, k): bytes 765 to 767
  // all give 255.
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i / 3);
  std::string error;
  ASSERT_TRUE(art::WritePng(path, width, height, pixels, palette, error)) << error;
}

void WriteGrey(const fs::path& path, int width, int height) {
  std::string error;
  // The empty palette is what sets this apart from WriteIndexed. The pixel value 7 carries no
  // meaning, as the cases that use this helper are refused for their size.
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

// A true-colour 320 x 200 picture with every pixel its own colour as far as 24 bits go.
void WriteManyColours(const fs::path& path) {
  // No two pixels share a colour. Green and blue together fix i >> 3, and red fixes the low eight
  // bits of i because 7 is odd: pixel 1 is (7, 0, 0) and pixel 8 is (56, 1, 0). That makes 64000
  // colours for a palette of 256.
  std::vector<uint8_t> rgb(64000 * 3);
  for (size_t i = 0; i < 64000; ++i) {
    rgb[3 * i] = uint8_t(i * 7);
    rgb[3 * i + 1] = uint8_t(i >> 3);
    rgb[3 * i + 2] = uint8_t(i >> 9);
  }
  std::string error;
  ASSERT_TRUE(art::WriteRgbPng(path, 320, 200, rgb, error)) << error;
}

// Sets the IHDR's width and height, with a correct checksum.
void Claim(std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
  // A PNG starts with an 8-byte signature, then the IHDR's length and type, so the width sits at
  // byte 16 and the height at byte 20, both with the high byte first: 320 is written as 0, 0, 1,
  // 64.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(width >> (24 - 8 * i));
    png[20 + i] = uint8_t(height >> (24 - 8 * i));
  }
  // The checksum covers the 4 type bytes and the 13 data bytes from byte 12 on, and is stored
  // right after them at byte 29. With a stale one the file would be refused for its checksum, and
  // the claimed size would go untested.
  const uint32_t crc = arttest::PngCrc(&png[12], 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
}

// Drops the palette entries past the first four, so most pixels index past it.
void ShortenPalette(std::vector<uint8_t>& png) {
  // The PNG must hold a PLTE chunk of the full 768 bytes, as WriteIndexed gives it; the search
  // result is used without a check.
  const uint8_t plte[] = {'P', 'L', 'T', 'E'};
  const auto at = std::search(png.begin(), png.end(), std::begin(plte), std::end(plte));
  const size_t type = size_t(at - png.begin());
  const uint32_t old_length = 768, new_length = 12;
  // Keeps the first 12 data bytes, four entries of three components. The old checksum slides up to
  // right behind them, where the last loop overwrites it.
  png.erase(png.begin() + long(type + 4 + new_length), png.begin() + long(type + 4 + old_length));
  // The chunk's length is the four bytes before its type, high byte first: 768 was 0, 0, 3, 0 and
  // becomes 0, 0, 0, 12. The checksum leaves the length out, but covers the type and the data.
  png[type - 4] = png[type - 3] = png[type - 2] = 0;
  png[type - 1] = uint8_t(new_length);
  const uint32_t crc = arttest::PngCrc(&png[type], 4 + new_length);
  for (int i = 0; i < 4; ++i) png[type + 4 + new_length + i] = uint8_t(crc >> (24 - 8 * i));
}

TEST(Pack, UnpackThenPackGivesTheIdenticalFile) {
  TempDir folder;
  const std::vector<uint8_t> built = BuiltResourceFile();
  Unpack(built, folder.path());
  for (const art::Entry& entry : art::kEntries) {
    // An entry may be spread over several files, as TunnelPlanes is over a -U and a -V picture, so
    // the stems are asked for instead of using the entry's name.
    for (const std::string& stem : art::EntryFileStems(entry)) {
      EXPECT_TRUE(fs::exists(folder / (stem + ".png"))) << stem;
    }
  }
  std::vector<uint8_t> packed;
  std::string error;
  ASSERT_TRUE(art::PackFolder(folder.path(), packed, error)) << error;
  EXPECT_TRUE(packed == built);

  // The command-line tools do the same.
  const std::string dir = (folder / "cli").string(), out = (folder / "cli.dat").string();
  const std::string file = (BuiltDataDir() / "quorvint.dat").string();
  ASSERT_EQ(RunChild({BuiltProgram("quorvint-unpack"), {file, dir}}).exit_code, 0);
  ASSERT_EQ(RunChild({BuiltProgram("quorvint-pack"), {dir, out}}).exit_code, 0);
  EXPECT_TRUE(ReadBytes(out) == built);
}

// Every 6-bit component survives widening and narrowing; foreign 8-bit ones round to nearest.
TEST(Pack, IndexedPngKeepsItsPaletteToSixBits) {
  for (int c = 0; c < 64; ++c) {
    EXPECT_EQ(art::NarrowComponent(art::WidenComponent(uint8_t(c))), c);
  }
  // The nearest six-bit value is eight * 63 / 255, rounded: 2 gives 0.49 and so 0, 3 gives 0.74
  // and so 1, 129 gives 31.87 and so 32, 253 gives 62.51 and so 63. A plain shift by two would
  // turn 3 into 0.
  const struct {
    uint8_t eight, six;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {130, 32}, {129, 32}, {253, 63}, {255, 63}, {126, 31}};
  for (const auto& c : cases) EXPECT_EQ(art::NarrowComponent(c.eight), c.six) << int(c.eight);

  TempDir folder;
  Unpack(BuiltResourceFile(), folder.path());
  std::vector<uint8_t> pixels(64000), palette(768, 0);
  for (size_t i = 0; i < 64000; ++i) pixels[i] = uint8_t(i % 8);
  // The eight cases fill single palette bytes, not whole entries: entries 0 and 1, then red and
  // green of entry 2. The record keeps its palette from byte 10 on in the same order, so byte i
  // can be compared with case i.
  for (size_t i = 0; i < 8; ++i) palette[i] = cases[i].eight;
  std::string error;
  ASSERT_TRUE(art::WritePng(folder / "FinalePicture.png", 320, 200, pixels, palette, error));
  std::vector<uint8_t> packed;
  ASSERT_TRUE(art::PackFolder(folder.path(), packed, error)) << error;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(packed[kFinalePictureOffset + 10 + i], cases[i].six) << i;
  }
  // The indices must come through untouched: a picture that already has a palette is neither
  // reduced again nor has its entries reordered.
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(),
                         packed.begin() + kFinalePictureOffset + kRecordPixelsOffset));
}

// A true-colour picture is reduced to 256 colours that reproduce it closely: flat areas exactly
// enough, a smooth gradient on average over small blocks (the dithering).
TEST(Pack, TrueColourPngIsReducedWithDithering) {
  TempDir folder;
  Unpack(BuiltResourceFile(), folder.path());
  std::vector<uint8_t> rgb(64000 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &rgb[(size_t(y) * 320 + x) * 3];
      if (y < 100) {  // four flat colours
        // Each colour fills a column 80 pixels wide: (200, 40, 60), (20, 180, 60), (20, 40, 240)
        // and (20, 40, 100) from left to right.
        const int q = x / 80;
        p[0] = uint8_t(q == 0 ? 200 : 20);
        p[1] = uint8_t(q == 1 ? 180 : 40);
        p[2] = uint8_t(q == 2 ? 240 : 60 + 40 * (q == 3));
      } else {  // a three-channel gradient
        // Red runs from 0 to 255 and blue from 255 down to 55 across the picture, green from 0 to
        // 255 down its lower half. That is far more than 256 colours, so the palette cannot hold
        // them all and the reduction has to approximate.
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
  // Follows a pixel the way a viewer would see it, from index to six-bit component to eight bits,
  // so that it can be compared with the source colour on the same scale.
  auto shown = [&](int x, int y, int c) {
    return int(art::WidenComponent(palette[3 * pixels[y * 320 + x] + c]));
  };
  // Each pixel of a flat area is close; 8 x 8 blocks are on average very close everywhere.
  for (int x = 0; x < 320; x += 7) {
    // Row 50 lies in the flat half, and steps of 7 pixels reach into all four columns. The limit
    // is wide because it holds for single pixels, which the dithering may push away from their
    // colour.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown(x, 50, c), rgb[(50 * 320 + x) * 3 + c], 16);
  }
  double total = 0, worst = 0;
  int blocks = 0;
  // 25 rows of 40 blocks with three channels each give 3000 measurements, which is what the
  // counter ends on. The block row from 96 to 103 straddles the edge between the flat half and the
  // gradient.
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
        // Sums are compared before the absolute value is taken, so errors in opposite directions
        // cancel: one pixel 10 too bright and another 10 too dark count as none. Dividing by the
        // 64 pixels turns the rest into a difference of average brightness.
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

// Each case replaces, removes or adds files in a good unpacked folder. Pack refuses all but the
// last two, with one line that names the file and what is wrong (for a picture of the wrong size,
// the entry and the size it expects); pictures with more colours than a palette holds, or indices
// past their palette, are packed.
struct PackInput {
  // Serves as folder name and as test name. GoogleTest accepts only letters, digits and
  // underscores in the latter, and two cases must not share one.
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture anything; they work from the
  // folder alone, which holds a complete, good set of files when they run.
  void (*change)(const fs::path& dir);
  const char* message;  // a part of the one line; nullptr: packed
};
// GoogleTest finds this by its name and argument type and uses it to print a parameter. Without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const PackInput& c, std::ostream* out) { *out << c.name; }

const PackInput kPackInputs[] = {
    {"TextureOfPictureSize",
     [](const fs::path& d) { WriteIndexed(d / "FirstTexture.png", 320, 200); },
     "FirstTexture.png: 320 x 200 pixels; FirstTexture must be 256 x 256"},
    {"TrueColourTextureOneRowShort",
     [](const fs::path& d) { WriteRgb(d / "FirstTexture.png", 256, 255); },
     "FirstTexture.png: 256 x 255 pixels; FirstTexture must be 256 x 256"},
    {"PictureOfTextureSize",
     [](const fs::path& d) { WriteIndexed(d / "FinalePicture.png", 256, 256); },
     "FinalePicture.png: 256 x 256 pixels; FinalePicture must be 320 x 200"},
    {"PictureOneColumnTooWide",
     [](const fs::path& d) { WriteIndexed(d / "OpeningPicture.png", 321, 200); },
     "OpeningPicture.png: 321 x 200 pixels; OpeningPicture must be 320 x 200"},
    {"TrueColourPictureOneRowShort",
     [](const fs::path& d) { WriteRgb(d / "OpeningPicture.png", 320, 199); },
     "OpeningPicture.png: 320 x 199 pixels; OpeningPicture must be 320 x 200"},
    {"PlaneOneRowShort", [](const fs::path& d) { WriteGrey(d / "TunnelPlanes-V.png", 320, 199); },
     "TunnelPlanes-V.png: 320 x 199 pixels; TunnelPlanes-V must be 320 x 200"},
    {"WordMapOfPictureSize", [](const fs::path& d) { WriteGrey(d / "WordMapTable.png", 320, 200); },
     "WordMapTable.png: 320 x 200 pixels; WordMapTable must be 320 x 400"},
    {"RawWordMapOneByteShort",
     [](const fs::path& d) {
       // The PNG has to go first: with both forms present, pack would refuse the pair, as in
       // TableGivenTwice, and not get to the length. 127999 is one byte short of 320 x 400.
       fs::remove(d / "WordMapTable.png");
       WriteFile(d / "WordMapTable.bin", std::vector<uint8_t>(127999));
     },
     "WordMapTable.bin: 127999 bytes; WordMapTable must be 128000 bytes"},
    {"RawPlaneTooLong",
     [](const fs::path& d) {
       fs::remove(d / "TunnelPlanes-U.png");
       WriteFile(d / "TunnelPlanes-U.bin", std::vector<uint8_t>(64001));
     },
     "TunnelPlanes-U.bin: 64001 bytes; TunnelPlanes-U must be 64000 bytes"},
    {"PlaneInColour", [](const fs::path& d) { WriteRgb(d / "TunnelPlanes-U.png", 320, 200); },
     "TunnelPlanes-U.png: must be an 8-bit greyscale PNG"},
    {"TableGivenTwice",
     [](const fs::path& d) { WriteFile(d / "WordMapTable.bin", std::vector<uint8_t>(128000)); },
     "WordMapTable: both WordMapTable.png and WordMapTable.bin exist"},
    {"TableMissing", [](const fs::path& d) { fs::remove(d / "TunnelPlanes-V.png"); },
     "TunnelPlanes: neither TunnelPlanes-V.png nor TunnelPlanes-V.bin is in"},
    {"PictureMissing", [](const fs::path& d) { fs::remove(d / "SecondWarpPicture.png"); },
     "SecondWarpPicture.png: cannot be opened"},
    {"Empty", [](const fs::path& d) { WriteFile(d / "FinalePicture.png", {}); },
     "FinalePicture.png: not a PNG file"},
    {"NotAPng",
     [](const fs::path& d) {
       WriteFile(d / "FlipScenePicture.png", {'h', 'e', 'l', 'l', 'o'});
     },
     "FlipScenePicture.png: not a PNG file"},
    {"CutInHalf",
     [](const fs::path& d) {
       Change(d / "FlipScenePicture.png", [](auto& png) { png.resize(png.size() / 2); });
     },
     "FlipScenePicture.png: damaged or unreadable PNG"},
    {"CutAfterTheHeader",
     [](const fs::path& d) { Change(d / "SecondTexture.png", [](auto& png) { png.resize(33); }); },
     "SecondTexture.png: damaged or unreadable PNG"},
    {"OneByteChanged",  // inside the image data: its checksum no longer holds
     [](const fs::path& d) {
       Change(d / "FlipScenePicture.png", [](auto& png) { png[png.size() / 2] ^= 0x55; });
     },
     "FlipScenePicture.png: damaged or unreadable PNG"},
    {"PaletteOf257Entries",
     [](const fs::path& d) {
       // The data is one row of two pixels: a filter byte, then indices 1 and 2. Both are inside
       // the palette, so what is wrong is the palette's length, as PNG allows at most 256 entries.
       arttest::RawPng png;  // an indexed image with 257 palette entries
       png.Header(2, 1, 3);
       png.Chunk("PLTE", std::vector<uint8_t>(257 * 3, 40));
       png.Data({0, 1, 2});
       WriteFile(d / "FlipScenePicture.png", png.bytes());
     },
     "FlipScenePicture.png: damaged or unreadable PNG"},
    {"ClaimsAHugePicture",
     [](const fs::path& d) {
       // The checksum is right, so the claim of ten thousand million pixels itself has to be
       // turned down. The expected text is the one for a damaged file, not the one for a wrong
       // size.
       Change(d / "WarpWindowPicture.png", [](auto& png) { Claim(png, 100000, 100000); });
     },
     "WarpWindowPicture.png: damaged or unreadable PNG"},
    {"ClaimsZeroWidth",
     [](const fs::path& d) {
       Change(d / "WarpWindowPicture.png", [](auto& png) { Claim(png, 0, 200); });
     },
     "WarpWindowPicture.png: damaged or unreadable PNG"},
    {"ClaimsTheRightSizeOverSmallData",
     [](const fs::path& d) {
       // The header claims 64000 pixels over data for 640. A check of the size alone would accept
       // it; the shortage shows only when the image data is decoded.
       WriteIndexed(d / "OpeningWarpPicture.png", 32, 20);
       Change(d / "OpeningWarpPicture.png", [](auto& png) { Claim(png, 320, 200); });
     },
     "OpeningWarpPicture.png: damaged or unreadable PNG"},
    {"ThousandsOfColours", [](const fs::path& d) { WriteManyColours(d / "SecondWarpPicture.png"); },
     nullptr},
    {"IndicesPastThePalette",
     [](const fs::path& d) {
       WriteIndexed(d / "OpeningPicture.png", 320, 200);
       Change(d / "OpeningPicture.png", ShortenPalette);
     },
     nullptr},
};

TEST(Pack, RefusesWhatItCannotUseInOneLineNamingTheFile) {
  TempDir folder;
  const std::vector<uint8_t> built = BuiltResourceFile();
  for (const PackInput& c : kPackInputs) {
    SCOPED_TRACE(c.name);
    // Each case unpacks into a folder of its own, so a file removed or added by one cannot affect
    // the next.
    const fs::path dir = folder / c.name;
    Unpack(built, dir);
    c.change(dir);
    std::vector<uint8_t> packed;
    std::string error;
    if (c.message == nullptr) {
      EXPECT_TRUE(art::PackFolder(dir, packed, error)) << error;
      EXPECT_EQ(packed.size(), kResourceFileBytes);
      continue;
    }
    EXPECT_FALSE(art::PackFolder(dir, packed, error));
    // Only a part is compared, which leaves room for the folder's path in front of the file name.
    // The text must hold no line break, since the program prints it as a single line.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The built programs on the same folders: quorvint-unpack makes the good folder, quorvint-pack
// ends with exit code 1 and its one line, and writes no file; or packs.
class PackInputs : public ::testing::TestWithParam<PackInput> {};

TEST_P(PackInputs, PacksOrEndsWithOneLineNamingTheFile) {
  TempDir dir;
  const fs::path entries = dir / "entries";
  const ChildResult unpacked =
      RunChild({BuiltProgram("quorvint-unpack"),
                {(BuiltDataDir() / "quorvint.dat").string(), entries.string()}});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  GetParam().change(entries);
  const fs::path out = dir / "out.dat";
  const ChildResult result =
      RunChild({BuiltProgram("quorvint-pack"), {entries.string(), out.string()}});
  // Looked at apart from the exit code, so that a tool ended by a crash is told from one that
  // refused its input.
  EXPECT_EQ(result.signal, 0);
  if (GetParam().message == nullptr) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(fs::file_size(out), kResourceFileBytes);
    return;
  }
  EXPECT_EQ(result.exit_code, 1);
  const std::vector<std::string> lines = result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // line begins with the program's name.
  EXPECT_EQ(lines[0].rfind("quorvint-pack: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PackInputs, ::testing::ValuesIn(kPackInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Unpack takes any file of at least the full size; headers it does not expect are reported and
// repaired by pack, since the presentation never reads them.
TEST(Pack, UnpackNeedsAWholeFileAndReportsForeignHeaders) {
  TempDir folder;
  std::vector<uint8_t> file = BuiltResourceFile();
  std::vector<std::string> warnings;
  std::string error;
  // 777295 is one byte less than a whole resource file, the closest length that must fail.
  EXPECT_FALSE(
      art::UnpackResourceFile(std::span(file).first(777295), folder / "short", warnings, error));
  EXPECT_NE(error.find("777295 bytes"), std::string::npos) << error;

  std::vector<uint8_t> odd = file;
  odd.resize(kResourceFileBytes + 100, 0xEE);  // bytes past the end are ignored
  // Both altered bytes lie in record headers, one in a texture and one in a picture, so each
  // should give one warning that names its entry.
  odd[kSecondTextureOffset] = 'X';
  odd[kFinalePictureOffset + 4] = 0x41;
  ASSERT_TRUE(art::UnpackResourceFile(odd, folder / "odd", warnings, error)) << error;
  // The refused call above was handed the same vector, so a count of two also means that nothing
  // is left over from it.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("SecondTexture"), std::string::npos);
  EXPECT_NE(warnings[1].find("FinalePicture"), std::string::npos);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(art::PackFolder(folder / "odd", packed, error)) << error;
  // Equal to the untouched file, not to the altered one: pack writes the headers afresh, and the
  // folder does not carry the odd bytes or the 100 extra ones along.
  EXPECT_TRUE(packed == file);
}

TEST(Pack, CommandLinesHaveHelpOneLineErrorsAndExitCodes) {
  TempDir folder;
  const std::string missing = (folder / "missing").string();
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    // 0 for help, 1 when the command line is fine but the work fails, 2 when the number of
    // arguments is wrong.
    int exit_code;
    const char* message;  // in the single line on stderr, or nullptr for none
  } cases[] = {
      {"quorvint-pack", {"--help"}, 0, nullptr},
      {"quorvint-unpack", {"--help"}, 0, nullptr},
      {"quorvint-make-data", {"--help"}, 0, nullptr},
      {"quorvint-pack", {}, 2, "usage: quorvint-pack DIR FILE"},
      {"quorvint-unpack", {"a", "b", "c"}, 2, "usage: quorvint-unpack FILE DIR"},
      {"quorvint-make-data", {}, 2, "usage: quorvint-make-data FILE"},
      {"quorvint-unpack", {missing + ".dat", missing}, 1, "cannot be opened"},
      {"quorvint-pack", {missing, missing + ".dat"}, 1, "not a folder"},
      {"quorvint-make-data", {missing + "/no/such/folder.dat"}, 1, "cannot be created"},
  };
  for (const auto& c : cases) {
    std::string command = c.program;
    for (const std::string& a : c.arguments) command += " " + a;
    SCOPED_TRACE(command);
    const ChildResult result = RunChild({BuiltProgram(c.program), c.arguments});
    const std::string& err = result.err;
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.message == nullptr) {
      EXPECT_EQ(err, "");
    } else if (c.exit_code == 1) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      // The first line break must be the last character, which means exactly one finished line. On
      // empty text both sides are the same huge value and this passes, so it is the check above
      // that catches a silent failure.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    } else {
      // Bad command lines are held only to containing the usage text; the number of lines is not
      // checked for them.
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

// Unpack on palette components above 63 in every picture: one line with their count.
TEST(Pack, UnpackCountsHighPaletteComponentsInOneLine) {
  TempDir folder;
  std::vector<uint8_t> file = BuiltResourceFile();
  for (uint32_t offset : {kFinalePictureOffset, kOpeningPictureOffset}) {
    // Fills the whole palette behind the record's header. Two pictures of 768 components each make
    // the 1536 in the warning, and the headers stay intact, so no other warning joins it.
    std::fill_n(file.begin() + offset + kRecordHeaderBytes, 768, uint8_t{0xFF});
  }
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(art::UnpackResourceFile(file, folder / "high", warnings, error)) << error;
  ASSERT_EQ(warnings.size(), 1u);
  // The names come in the tool's own order: FinalePicture is altered first above, but
  // OpeningPicture is listed first.
  EXPECT_EQ(warnings[0],
            "1536 palette components above 63 (in OpeningPicture, FinalePicture); only their low "
            "six bits are kept");
}

// What a tool is given where a file belongs, by name: "FIFO", "FOLDER", "LOOP" (a link to
// itself), "NOWHERE" (a dangling link), "ZERO" (/dev/zero), "HUGE" (a 6 GB file with holes).
void MakeNotAFile(const std::string& kind, const fs::path& path) {
  std::error_code ignored;
  // The place must be empty, because making a pipe or a link fails where something already exists.
  // The error code keeps a failed removal from throwing.
  fs::remove_all(path, ignored);
  if (kind == "FIFO") {
    // Opening a pipe for reading waits until someone opens it for writing, and nothing here does,
    // so a tool that simply opened it would hang. The owner may read and write it, so a refusal
    // cannot come from missing permission.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  if (kind == "FOLDER") fs::create_directories(path);
  // A relative link is looked up in the folder that holds it, so a link to its own file name leads
  // back to itself.
  if (kind == "LOOP") fs::create_symlink(path.filename(), path);
  if (kind == "NOWHERE") fs::create_symlink(path.parent_path() / "gone", path);
  if (kind == "ZERO") fs::create_symlink("/dev/zero", path);
  if (kind == "HUGE") {
    // The file must exist before it can be resized. Growing it writes no data, and 6 << 30 is the
    // 6442450944 that the messages quote.
    WriteFile(path, {});
    fs::resize_file(path, 6ull << 30);
  }
}

struct NotAFile {
  const char* name;
  const char* program;
  const char* place;  // "INPUT" (unpack's FILE, pack's DIR), "OUTPUT", or an entry file
  // One of the names MakeNotAFile knows; with another one the place would just be left empty.
  const char* kind;
  const char* says;
};
void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.name; }

const NotAFile kNotFiles[] = {
    {"UnpackAFolder", "quorvint-unpack", "INPUT", "FOLDER", "is a folder, not a file"},
    {"UnpackAPipe", "quorvint-unpack", "INPUT", "FIFO", "is a named pipe, not a file"},
    {"UnpackADevice", "quorvint-unpack", "INPUT", "ZERO", "is a device, not a file"},
    {"UnpackAHugeFile", "quorvint-unpack", "INPUT", "HUGE",
     "6442450944 bytes, more than the 777296 it may hold"},
    {"UnpackALinkLoop", "quorvint-unpack", "INPUT", "LOOP", "Too many levels of symbolic links"},
    {"UnpackOverAPipe", "quorvint-unpack", "FirstTexture.png", "FIFO", "is a named pipe"},
    {"UnpackOverAFolder", "quorvint-unpack", "WordMapTable.png", "FOLDER", "is a folder"},
    {"PackALinkLoop", "quorvint-pack", "INPUT", "LOOP", "Too many levels of symbolic links"},
    {"PackAPipedPicture", "quorvint-pack", "FirstTexture.png", "FIFO", "is a named pipe"},
    {"PackAFolderAsPicture", "quorvint-pack", "FinalePicture.png", "FOLDER", "is a folder"},
    {"PackALoopAsPicture", "quorvint-pack", "OpeningPicture.png", "LOOP",
     "is a link that cannot be followed"},
    {"PackALinkToNothing", "quorvint-pack", "SecondTexture.png", "NOWHERE",
     "is a link that leads nowhere"},
    {"PackAPipedTable", "quorvint-pack", "TunnelPlanes-U.bin", "FIFO", "is a named pipe"},
    {"PackAHugeTable", "quorvint-pack", "WordMapTable.bin", "HUGE", "6442450944 bytes"},
    {"PackIntoAPipe", "quorvint-pack", "OUTPUT", "FIFO", "is a named pipe"},
    {"PackIntoAFolder", "quorvint-pack", "OUTPUT", "FOLDER", "is a folder"},
};

class NotAFileForATool : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileForATool, EndsWithOneLineSayingWhatItIs) {
  TempDir dir;
  const fs::path entries = dir / "entries", input = dir / "input", output = dir / "output";
  Unpack(BuiltResourceFile(), entries);
  const std::string program = GetParam().program, place = GetParam().place;
  const bool unpack = program == "quorvint-unpack";
  // For an entry file the tool decides the folder: unpack meets the obstacle where it is about to
  // write, in its output folder, and pack where it reads, among the entries.
  fs::path made = place == "INPUT"    ? input
                  : place == "OUTPUT" ? output
                                      : (unpack ? output : entries) / place;
  // Unpack would normally start without an output folder, but here the obstacle has to lie inside
  // it, so it must exist before MakeNotAFile runs.
  if (unpack && place != "INPUT") fs::create_directories(output);
  // For a raw table the good PNG of the same name is taken away: TunnelPlanes-U.bin removes
  // TunnelPlanes-U.png. Otherwise pack could refuse because both exist, and the obstacle would not
  // be what is tested.
  if (place.size() > 4 && place.substr(place.size() - 4) == ".bin") {
    fs::remove(entries / (made.stem().string() + ".png"));
  }
  MakeNotAFile(GetParam().kind, made);
  // The obstacle is passed as the input only when that is its place. In the other cases the input
  // is good: the built resource file for unpack, the unpacked entries for pack.
  const fs::path from = unpack ? (place == "INPUT" ? input : BuiltDataDir() / "quorvint.dat")
                               : (place == "INPUT" ? input : entries);
  const ChildResult result = RunChild({BuiltProgram(program), {from.string(), output.string()}});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
  EXPECT_EQ(result.err.rfind(program + ": ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;
  if (!unpack) {
    // A failed pack leaves no output of its own. When the obstacle stands at the output it must
    // still be there afterwards, neither deleted nor replaced, and no output.tmp may remain beside
    // it.
    EXPECT_EQ(fs::exists(output), place == "OUTPUT");
    EXPECT_FALSE(fs::exists(dir / "output.tmp"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileForATool, ::testing::ValuesIn(kNotFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A resource file one byte too long is not one: unpack refuses it rather than drop the byte.
TEST(Pack, UnpackRefusesAFileLongerThanAResourceFile) {
  TempDir dir;
  std::vector<uint8_t> file = BuiltResourceFile();
  // The program is stricter than the library call, which accepts 100 extra bytes in the test of
  // foreign headers; so this case has to run quorvint-unpack itself.
  file.push_back(0);
  WriteFile(dir / "long.dat", file);
  const ChildResult result = RunChild(
      {BuiltProgram("quorvint-unpack"), {(dir / "long.dat").string(), (dir / "out").string()}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("777297 bytes, more than the 777296 it may hold"), std::string::npos)
      << result.err;
  // The length is refused before anything is written: not even the output folder has been made.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
