// quorvint-pack on pictures it cannot use: a wrong size, a damaged or foreign file, a header that
// claims a huge picture, a table in colour. Each ends with exit code 1 and one line naming the
// file; pictures with more than 256 colours, or indices past their palette, are packed.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"
#include "tools/art/PngIo.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::ChildResult;
using testsupport::ReadBytes;
using testsupport::RunChild;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace fs = std::filesystem;

// Computes the CRC-32 that PNG chunks carry, one bit at a time. The mask 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is mixed in only for a set
// bit. The all-ones start and the final complement belong to the standard; without them a reader
// would reject the patched chunks.
uint32_t Crc32(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG of `width` x `height` from the art tools' writers: indexed (grey ramp palette), greyscale
// or RGB with every pixel its own colour as far as 24 bits go.
enum class Kind { kIndexed, kGrey, kRgb };
// The writers work on paths, so the picture takes a detour through a temporary folder, which must
// outlive the ReadBytes at the end.
std::vector<uint8_t> MakePng(Kind kind, int width, int height) {
  TempDir dir;
  const fs::path path = dir / "p.png";
  std::string error;
  const size_t pixels = size_t(width) * height;
  bool ok = false;
  if (kind == Kind::kRgb) {
    std::vector<uint8_t> rgb(pixels * 3);
    // No two pixels share a colour below 131072 pixels: 7 is odd, so red fixes the low eight bits
    // of i, green holds bits 3 to 10 and blue bits 9 to 16. A 320 x 200 picture thus has 64000
    // colours.
    for (size_t i = 0; i < pixels; ++i) {
      rgb[3 * i] = uint8_t(i * 7);
      rgb[3 * i + 1] = uint8_t(i >> 3);
      rgb[3 * i + 2] = uint8_t(i >> 9);
    }
    ok = art::WriteRgbPng(path, width, height, rgb, error);
  } else {
    std::vector<uint8_t> values(pixels), palette;
    for (size_t i = 0; i < pixels; ++i) values[i] = uint8_t(i);
    // For kGrey the palette stays empty, which is all that sets the two WritePng calls apart.
    if (kind == Kind::kIndexed) {
      for (int i = 0; i < 768; ++i) palette.push_back(uint8_t(i / 3));
    }
    ok = art::WritePng(path, width, height, values, palette, error);
  }
  if (!ok) throw std::runtime_error(error);
  return ReadBytes(path);
}

// Sets the IHDR's width and height, with a correct checksum.
std::vector<uint8_t> Claim(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  // IHDR is the first chunk after the 8-byte signature: length at 8, type at 12, width at 16,
  // height at 20, checksum at 29. Numbers are big-endian, so 100000 is stored as 00 01 86 A0.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(width >> (24 - 8 * i));
    png[20 + i] = uint8_t(height >> (24 - 8 * i));
  }
  // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes. With it
  // correct, the false size is what the packer has to notice, not a bad checksum.
  const uint32_t crc = Crc32(&png[12], 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

// Drops the palette entries past the first four, so most pixels index past it.
std::vector<uint8_t> ShortPalette(std::vector<uint8_t> png) {
  const uint8_t plte[] = {'P', 'L', 'T', 'E'};
  const auto at = std::search(png.begin(), png.end(), std::begin(plte), std::end(plte));
  const size_t type = size_t(at - png.begin());
  const uint32_t old_length = 768, new_length = 12;
  // Needs a full 768-byte palette, as MakePng writes for kIndexed. Keeping 12 bytes removes 756,
  // and the old checksum slides down to type + 16, where the new one overwrites it below.
  png.erase(png.begin() + long(type + 4 + new_length), png.begin() + long(type + 4 + old_length));
  // The length field sits in the four bytes before the type; 12 fits in the lowest of them.
  png[type - 4] = png[type - 3] = png[type - 2] = 0;
  png[type - 1] = uint8_t(new_length);
  const uint32_t crc = Crc32(&png[type], 4 + new_length);
  for (int i = 0; i < 4; ++i) png[type + 4 + new_length + i] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

struct PackInput {
  const char* name;
  const char* file;  // the entry file replaced
  // A function rather than the bytes, so that a picture is made only when its own test runs and
  // not while the table is initialised.
  std::function<std::vector<uint8_t>()> make;
  bool packs;  // else exit code 1 and one line naming the file
};
// Found by googletest when it prints a parameter; the case's name then stands in for a dump of the
// struct.
void PrintTo(const PackInput& c, std::ostream* out) { *out << c.name; }

const PackInput kPackInputs[] = {
    {"PictureTooWide", "OpeningPicture.png", [] { return MakePng(Kind::kIndexed, 321, 200); },
     false},
    {"TextureTooShort", "FirstTexture.png", [] { return MakePng(Kind::kRgb, 256, 255); }, false},
    {"TableTooSmall", "WordMapTable.png", [] { return MakePng(Kind::kGrey, 320, 200); }, false},
    {"TableInColour", "TunnelPlanes-U.png", [] { return MakePng(Kind::kRgb, 320, 200); }, false},
    {"Empty", "FinalePicture.png", [] { return std::vector<uint8_t>(); }, false},
    {"NotAPng", "FinalePicture.png", [] { return std::vector<uint8_t>(5000, 'x'); }, false},
    {"CutInHalf", "SecondTexture.png",
     [] {
       std::vector<uint8_t> png = MakePng(Kind::kIndexed, 256, 256);
       png.resize(png.size() / 2);
       return png;
     },
     false},
    {"CutAfterTheHeader", "SecondTexture.png",
     [] {
       std::vector<uint8_t> png = MakePng(Kind::kIndexed, 256, 256);
       // 33 bytes are the 8-byte signature and the whole 25-byte IHDR chunk, so the size reads
       // correctly and nothing follows it.
       png.resize(33);
       return png;
     },
     false},
    {"ImageDataFlipped", "FlipScenePicture.png",
     [] {
       std::vector<uint8_t> png = MakePng(Kind::kIndexed, 320, 200);
       // Damages 180 bytes and spares the last 20, which include the 12-byte IEND chunk and the
       // 4-byte checksum before it. The file keeps its length and its proper end.
       for (size_t i = png.size() - 200; i < png.size() - 20; ++i) png[i] ^= 0x5A;
       return png;
     },
     false},
    {"ClaimsAHugePicture", "WarpWindowPicture.png",
     [] { return Claim(MakePng(Kind::kIndexed, 320, 200), 100000, 100000); }, false},
    {"ClaimsZeroWidth", "WarpWindowPicture.png",
     [] { return Claim(MakePng(Kind::kIndexed, 320, 200), 0, 200); }, false},
    {"ClaimsTheRightSizeOverSmallData", "OpeningWarpPicture.png",
     [] { return Claim(MakePng(Kind::kIndexed, 32, 20), 320, 200); }, false},
    {"ThousandsOfColours", "SecondWarpPicture.png", [] { return MakePng(Kind::kRgb, 320, 200); },
     true},
    {"IndicesPastThePalette", "OpeningPicture.png",
     [] { return ShortPalette(MakePng(Kind::kIndexed, 320, 200)); }, true},
};

class PackInputs : public ::testing::TestWithParam<PackInput> {};

// Unpacks the built data file, overwrites one entry and packs the folder again, so the replaced
// picture is the only difference from a good set.
TEST_P(PackInputs, PacksOrEndsWithOneLineNamingTheFile) {
  TempDir dir;
  const fs::path entries = dir / "entries";
  const ChildResult unpacked =
      RunChild({BuiltProgram("quorvint-unpack"),
                {(fs::path(QUORVINT_DATA_DIR) / "quorvint.dat").string(), entries.string()}});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  WriteBytes(entries / GetParam().file, GetParam().make());
  const fs::path out = dir / "out.dat";
  const ChildResult result =
      RunChild({BuiltProgram("quorvint-pack"), {entries.string(), out.string()}});
  // Checked apart from the exit code, so that a crash is reported as one.
  EXPECT_EQ(result.signal, 0);
  if (GetParam().packs) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Both accepted cases must give this same size, whatever colours the new picture has.
    EXPECT_EQ(fs::file_size(out), 777296u);
    return;
  }
  EXPECT_EQ(result.exit_code, 1);
  const std::vector<std::string> lines = result.ErrLines();
  // Stops here on any other count, because the checks below read lines[0].
  ASSERT_EQ(lines.size(), 1u) << result.err;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(lines[0].rfind("quorvint-pack: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().file), std::string::npos) << lines[0];
  // A refused picture must not leave an output file, not even a partial one.
  EXPECT_FALSE(fs::exists(out));
}

// The name becomes part of the test's name, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, PackInputs, ::testing::ValuesIn(kPackInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
