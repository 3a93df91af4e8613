// The text screen's picture (cells, colours through the attribute palette, glyphs where the font
// gives them) and the screenshot's file names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "hosts/picture/TextScreen.h"
#include "hosts/window/Screenshot.h"
#include "tests/support/Files.h"

namespace {

std::set<uint8_t> CellColours(const std::vector<uint8_t>& picture, int column, int row) {
  std::set<uint8_t> colours;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) colours.insert(picture[(row * 16 + y) * 640 + column * 8 + x]);
  }
  return colours;
}

TEST(TextScreen, CellsTakeTheirColoursThroughTheAttributePalette) {
  std::vector<uint8_t> text(4000);
  for (int i = 0; i < 2000; ++i) {
    text[2 * i] = ' ';
    text[2 * i + 1] = 0x07;
  }
  const auto put = [&](int column, int row, char c, uint8_t attribute) {
    text[2 * (row * 80 + column)] = static_cast<uint8_t>(c);
    text[2 * (row * 80 + column) + 1] = attribute;
  };
  put(0, 0, 'A', 0x1F);     // white on blue
  put(1, 0, '\x01', 0x4E);  // not printable: a blank red cell
  put(79, 24, '#', 0xE9);   // light blue (DAC 0x39) on brown (0x14); the blink bit is not drawn
  put(5, 3, ' ', 0x60);     // a space on brown
  std::vector<uint8_t> picture(640 * 400, 0xAA);
  hosts::RenderTextScreen(text.data(), picture.data());

  EXPECT_EQ(CellColours(picture, 1, 0), (std::set<uint8_t>{0x04}));
  EXPECT_EQ(CellColours(picture, 5, 3), (std::set<uint8_t>{0x14}));
  EXPECT_EQ(CellColours(picture, 40, 12), (std::set<uint8_t>{0x00}));  // grey space on black
  if (!hosts::TextFontAvailable()) GTEST_SKIP() << "no monospaced font installed";
  EXPECT_EQ(CellColours(picture, 0, 0), (std::set<uint8_t>{0x01, 0x3F}));
  EXPECT_EQ(CellColours(picture, 79, 24), (std::set<uint8_t>{0x14, 0x39}));
}

TEST(Screenshot, NamesCarryTheTimeAndNeverOverwrite) {
  testsupport::TempDir dir;
  std::tm moment = {};
  moment.tm_year = 2024 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 9;
  moment.tm_hour = 14;
  moment.tm_min = 5;
  moment.tm_sec = 7;
  moment.tm_isdst = -1;
  const std::time_t when = std::mktime(&moment);
  const auto first = hosts::ScreenshotPath(dir.path(), when);
  EXPECT_EQ(first.filename(), "quorvint-20240309-140507.png");

  hosts::FrameCopy frame;
  frame.mode = 0x13;
  frame.screen.fill(3);
  std::string error;
  ASSERT_TRUE(hosts::SaveScreenshot(frame, first, error)) << error;
  const auto second = hosts::ScreenshotPath(dir.path(), when);
  EXPECT_EQ(second.filename(), "quorvint-20240309-140507-2.png");
  // A name taken meanwhile is not written over.
  EXPECT_FALSE(hosts::SaveScreenshot(frame, first, error));
  ASSERT_TRUE(hosts::SaveScreenshot(frame, second, error)) << error;
  EXPECT_EQ(hosts::ScreenshotPath(dir.path(), when).filename(), "quorvint-20240309-140507-3.png");
}

}  // namespace

namespace {

// The folder a screenshot goes to: the one asked for (made absolute), the current folder while
// it takes files, else the pictures folder that user-dirs.dirs names, else the home folder.
TEST(Screenshot, FolderIsTheAskedOneTheCurrentOneOrThePictures) {
  testsupport::TempDir home;
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "Bilder");
  testsupport::WriteBytes(home / ".config" / "user-dirs.dirs", [] {
    const std::string t =
        "# written by xdg-user-dirs-update\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    return std::vector<uint8_t>(t.begin(), t.end());
  }());
  const std::filesystem::path was = std::filesystem::current_path();
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_PICTURES_DIR");
  std::filesystem::current_path(home.path());
  EXPECT_EQ(hosts::ScreenshotFolder(std::nullopt), home.path());
  EXPECT_EQ(hosts::ScreenshotFolder(std::filesystem::path("Bilder")), home / "Bilder");
  // A folder nobody may write in, not even root.
  std::filesystem::current_path("/proc/self");
  EXPECT_EQ(hosts::ScreenshotFolder(std::nullopt), home / "Bilder");
  std::filesystem::remove_all(home / "Bilder");
  EXPECT_EQ(hosts::ScreenshotFolder(std::nullopt), home.path());
  std::filesystem::current_path(was);
}

}  // namespace
