// The window's settings file: what is written reads back as the same settings, the command line
// wins over the file, a bad line is passed over with a warning, --no-config and headless runs
// never read it, and the folder comes from the XDG base-directory variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "hosts/cli/Settings.h"
#include "tests/support/Files.h"

namespace {

using hosts::BorderMode;
using hosts::ScalingMode;
using hosts::WindowSettings;

// Hands the characters on as raw bytes, so line endings are exactly those in the string.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  testsupport::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Goes full circle: settings to text, text to file, file through the parser to options, and
// options back to settings. A new field has to pass all four steps, and it is tested only once a
// case gives it a value other than its default.
TEST(Settings, WrittenFileReadsBackTheSameSettings) {
  const WindowSettings cases[] = {
      {},
      {0, true, true, ScalingMode::kInteger, BorderMode::kFill},
      {40, false, true, ScalingMode::kLinear, BorderMode::kOff},
      {100, true, false, ScalingMode::kNearest, BorderMode::kThin},
  };
  testsupport::TempDir dir;
  // Neither folder exists at first, so the first write has to create both; the later cases
  // overwrite the file.
  const std::filesystem::path path = dir / "deep" / "quorvint" / "settings.conf";
  for (const WindowSettings& settings : cases) {
    std::string error;
    ASSERT_TRUE(hosts::WriteSettings(path, hosts::SettingsText(settings), error)) << error;
    const hosts::CommandLine line = hosts::ParseWithSettings({}, path);
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(hosts::SettingsOf(line.options), settings) << hosts::SettingsText(settings);
    // The options remember which file was read.
    EXPECT_EQ(line.options.settings_file, path);
    // No temporary file may be left beside the settings after a successful write.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  }
}

TEST(Settings, CommandLineWinsAndNoConfigOrHeadlessNeverReadTheFile) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir / "settings.conf";
  // The file says "volume" where the command line says --window-volume. Below, 70 beats the file's
  // 40, while scaling and mute, not given as arguments, come through from the file.
  WriteText(path, "volume=40\nscaling=integer\nmute=yes\n");
  const hosts::CommandLine line = hosts::ParseWithSettings({"--window-volume", "70"}, path);
  ASSERT_TRUE(line.ok()) << line.error;
  EXPECT_EQ(line.options.window_volume, 70);
  EXPECT_EQ(line.options.scaling, ScalingMode::kInteger);
  EXPECT_TRUE(line.options.mute);

  // The same file is still in place, so finding plain defaults here shows that it was ignored, not
  // that it was missing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--no-config"}, {"--headless"}}) {
    const hosts::CommandLine plain = hosts::ParseWithSettings(args, path);
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_EQ(hosts::SettingsOf(plain.options), WindowSettings{}) << args[0];
    EXPECT_FALSE(plain.options.settings_file) << args[0];
  }
  // A command line that is bad is told as it is, whatever the file holds.
  EXPECT_NE(
      hosts::ParseWithSettings({"--window-volume", "101"}, path).error.find("--window-volume"),
      std::string::npos);
}

TEST(Settings, LinesThatAreNoSettingArePassedOverOneByOne) {
  std::vector<std::string> warnings;
  const std::vector<std::string> arguments = hosts::SettingsArguments(
      "# a comment\n\n  volume = 55 \nvolume=loud\nmute=maybe\nheadless=yes\nrecord=/tmp/x\n"
      "scaling\nborder=fill\r\nfullscreen=no\n",
      warnings);
  // Spaces around the name and value and the trailing carriage return are dropped. "fullscreen=no"
  // is valid, yet it yields neither an argument nor a warning.
  EXPECT_EQ(arguments, (std::vector<std::string>{"--window-volume=55", "--border=fill"}));
  // The count is asserted first because the lines below index into the list.
  ASSERT_EQ(warnings.size(), 5u);
  EXPECT_NE(warnings[0].find("line 4 ('volume=loud')"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[2].find("headless"), std::string::npos) << warnings[2];
}

TEST(Settings, FolderFollowsTheXdgVariables) {
  const char* home = std::getenv("HOME");
  // The value is copied because the pointer from getenv may no longer hold once setenv changes the
  // variable.
  const std::string saved_home = home != nullptr ? home : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/viewer", 1);
  EXPECT_EQ(hosts::SettingsPath(), std::filesystem::path("/cfg/quorvint/settings.conf"));
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: passed over, as the rules say
  EXPECT_EQ(hosts::SettingsPath(),
            std::filesystem::path("/home/viewer/.config/quorvint/settings.conf"));
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  // With neither variable set there is no folder to name, and the result is empty instead of a
  // guessed path.
  EXPECT_FALSE(hosts::SettingsPath());
  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
