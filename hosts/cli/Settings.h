// The window's settings file: the volume, mute, full screen, scaling and border the window last
// played with, kept between runs in $XDG_CONFIG_HOME/quorvint/settings.conf (else
// ~/.config/quorvint/settings.conf) as name=value lines. The file is read as options under the
// command line, so what the command line says wins; the window writes the file whenever what it
// plays with differs from it (a key, or a value the command line gave). Headless runs and
// --no-config neither read nor write it, so a recording never depends on it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/Options.h"

namespace hosts {

struct WindowSettings {
  int volume = 100;  // the window's own volume, in percent
  bool mute = false;
  bool fullscreen = false;
  ScalingMode scaling = ScalingMode::kSharp;
  BorderMode border = BorderMode::kThin;
  bool operator==(const WindowSettings&) const = default;
};

// Where the file is: under $XDG_CONFIG_HOME when it is an absolute path, else under $HOME's
// .config; unset when neither is known.
std::optional<std::filesystem::path> SettingsPath();

// The file's lines as the command line's options ("volume=80" is --window-volume=80); blank lines
// and lines starting with # are passed over, and a line that names no setting or holds no good
// value is left out and told in `warnings`.
std::vector<std::string> SettingsArguments(const std::string& text,
                                           std::vector<std::string>& warnings);

WindowSettings SettingsOf(const Options& options);
std::string SettingsText(const WindowSettings& settings);

// Writes the file whole (a temporary beside it, then renamed), making its folder when missing.
bool WriteSettings(const std::filesystem::path& path, const std::string& text, std::string& error);

// The command line read over the settings file at `path` (SettingsPath() when unset): for the
// window without --no-config, the file's options come first and the command line's after them;
// `settings_file` then names the file. Warnings about the file go to standard error.
CommandLine ParseWithSettings(const std::vector<std::string>& arguments,
                              std::optional<std::filesystem::path> path = std::nullopt);

}  // namespace hosts
