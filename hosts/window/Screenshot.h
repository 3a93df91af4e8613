// Ctrl+F5 in the window: the picture on screen as an indexed PNG named
// quorvint-YYYYMMDD-HHMMSS.png (with -2, -3, ... added when that name is taken), in the folder
// --screenshot-dir names, else the current folder when it takes new files, else the user's
// pictures folder (XDG_PICTURES_DIR, as ~/.config/user-dirs.dirs names it, else ~/Pictures), else
// the home folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/window/FrameSlot.h"

namespace hosts {

// The folder a screenshot goes to; `asked` is --screenshot-dir's. Always absolute.
std::filesystem::path ScreenshotFolder(const std::optional<std::filesystem::path>& asked);

std::filesystem::path ScreenshotPath(const std::filesystem::path& dir, std::time_t now);

// Writes the frame (the 640x400 text picture in text mode); false with a reason.
bool SaveScreenshot(const FrameCopy& frame, const std::filesystem::path& path, std::string& error);

}  // namespace hosts
