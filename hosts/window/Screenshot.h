// Ctrl+F5 in the window: the picture on screen as an indexed PNG in the current directory, named
// quorvint-YYYYMMDD-HHMMSS.png, or with -2, -3, ... added when that name is taken.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "hosts/window/FrameSlot.h"

namespace hosts {

std::filesystem::path ScreenshotPath(const std::filesystem::path& dir, std::time_t now);

// Writes the frame (the 640x400 text picture in text mode); false with a reason.
bool SaveScreenshot(const FrameCopy& frame, const std::filesystem::path& path, std::string& error);

}  // namespace hosts
