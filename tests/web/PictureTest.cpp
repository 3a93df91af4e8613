// The web page's pictures: what the page draws of a refresh is what the recorder's PNG holds (its
// indices through its widened palette), for graphics and for the text screen drawn from the text
// cells that quorvint-web-make-data read back from the native text screen.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hosts/picture/TextScreen.h"
#include "hosts/web/Picture.h"
#include "machine/Machine.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace {

struct Rig {
  std::vector<uint8_t> screen = std::vector<uint8_t>(64000), text = std::vector<uint8_t>(4000),
                       dac = std::vector<uint8_t>(768);
  machine::Refresh Refresh(uint8_t mode, uint8_t border) const {
    machine::Refresh r;
    r.mode = mode;
    r.screen = screen.data();
    r.text = text.data();
    r.dac = dac.data();
    r.border = border;
    return r;
  }
};

Rig RandomRig(uint32_t seed) {
  std::mt19937 random(seed);
  Rig rig;
  for (auto* bytes : {&rig.screen, &rig.text, &rig.dac}) {
    for (uint8_t& b : *bytes) b = static_cast<uint8_t>(random());
  }
  return rig;  // DAC bytes above 63 too: only their low six bits count
}

// The PNG's colour of palette index `i`, as the page's bytes R, G, B, A.
std::vector<uint8_t> PngColour(const std::vector<uint8_t>& dac, uint8_t i) {
  return {machine::WidenDacComponent(dac[3 * i]), machine::WidenDacComponent(dac[3 * i + 1]),
          machine::WidenDacComponent(dac[3 * i + 2]), 0xFF};
}

void ExpectPixelsAre(const web::Picture& picture, const std::vector<uint8_t>& indices,
                     const std::vector<uint8_t>& dac) {
  ASSERT_EQ(picture.rgba.size(), indices.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(picture.rgba.data());
  for (size_t p = 0; p < indices.size(); ++p) {
    const std::vector<uint8_t> shown(bytes + 4 * p, bytes + 4 * p + 4);
    ASSERT_EQ(shown, PngColour(dac, indices[p])) << "pixel " << p;
  }
}

web::TextCells MadeTextCells() {
  testsupport::TempDir dir;
  const testsupport::ChildResult made = testsupport::RunChild(
      {testsupport::BuiltProgram("quorvint-web-make-data"), {dir.path().string()}});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  web::TextCells cells;
  EXPECT_TRUE(web::ReadTextCells(testsupport::ReadBytes(dir.path() / "text-cells.bin"), cells));
  return cells;
}

// Help is printed, not made into a folder; an empty name or an option is refused, and nothing is
// written into the working folder.
TEST(WebMakeData, TakesOneFolderOrHelp) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* says;  // on standard output for 0, else on standard error
  } cases[] = {
      {{"--help"}, 0, "usage: quorvint-web-make-data DIR"},
      {{"-h"}, 0, "usage: quorvint-web-make-data DIR"},
      {{""}, 2, "the folder name is empty"},
      {{"--out"}, 2, "unknown option --out"},
      {{}, 2, "usage:"},
      {{"a", "b"}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    testsupport::TempDir work;
    testsupport::ChildCommand command{testsupport::BuiltProgram("quorvint-web-make-data"),
                                      c.arguments};
    command.directory = work.path();
    const testsupport::ChildResult run = testsupport::RunChild(command);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE((c.exit_code == 0 ? run.out : run.err).find(c.says), std::string::npos)
        << run.out << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  }
}

TEST(WebPicture, GraphicsAreTheScreenThroughTheWidenedPalette) {
  const Rig rig = RandomRig(1);
  web::Picture picture;
  web::DrawRefresh(rig.Refresh(0x13, 7), web::TextCells{}, picture);
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  ExpectPixelsAre(picture, rig.screen, rig.dac);
  const std::vector<uint8_t> border = PngColour(rig.dac, 7);
  EXPECT_EQ(picture.border_rgb, uint32_t{border[0]} << 16 | border[1] << 8 | border[2]);
}

TEST(WebPicture, TextIsTheNativeTextScreenFromTheMadeCells) {
  if (!hosts::TextFontAvailable()) GTEST_SKIP() << "no monospaced font installed";
  const web::TextCells cells = MadeTextCells();
  for (uint32_t seed : {2u, 3u}) {
    Rig rig = RandomRig(seed);
    if (seed == 3) {  // every character code, in every attribute
      for (int i = 0; i < 2000; ++i) {
        rig.text[2 * i] = static_cast<uint8_t>(i);
        rig.text[2 * i + 1] = static_cast<uint8_t>(i / 8 + i);
      }
    }
    std::vector<uint8_t> native(size_t{hosts::kTextPictureWidth} * hosts::kTextPictureHeight);
    hosts::RenderTextScreen(rig.text.data(), native.data());
    web::Picture picture;
    web::DrawRefresh(rig.Refresh(0x03, 0), cells, picture);
    EXPECT_EQ(picture.width, hosts::kTextPictureWidth);
    EXPECT_EQ(picture.height, hosts::kTextPictureHeight);
    ExpectPixelsAre(picture, native, rig.dac);
  }
}

TEST(WebPicture, TextCellsFileIsCheckedForItsSize) {
  web::TextCells cells;
  cells.glyphs['A'][3] = 0x18;
  cells.foreground[0x1F] = 0x3F;
  cells.background[0x1F] = 0x01;
  std::vector<uint8_t> bytes = web::WriteTextCells(cells);
  web::TextCells read;
  ASSERT_TRUE(web::ReadTextCells(bytes, read));
  EXPECT_EQ(read.glyphs['A'][3], 0x18);
  EXPECT_EQ(read.foreground[0x1F], 0x3F);
  EXPECT_EQ(read.background[0x1F], 0x01);
  bytes.pop_back();
  EXPECT_FALSE(web::ReadTextCells(bytes, read));
}

}  // namespace
