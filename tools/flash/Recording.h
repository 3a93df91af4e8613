// What a recording folder holds for the flash check: its refreshes in display order, each with
// its frame number, time and scene. With trace.txt the scenes follow from the song position (and
// the walk from the sprite palette it keeps until the music starts); without it every frame-N.png
// in the folder is one refresh of one unnamed section.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace flash {

inline constexpr int kTextMode = 0;  // a text-mode refresh (the console before and after)
inline constexpr int kUnnamed = 10;  // a recording without a trace

struct Refresh {
  uint64_t frame = 0;
  uint64_t time_us = 0;
  int scene = kUnnamed;  // 1 to 9, kTextMode or kUnnamed
};

// The refreshes of `dir`: from trace.txt when there is one, else from the frame files. False, with
// a reason, when the trace cannot be read or neither gives a refresh.
bool ReadRefreshes(const std::filesystem::path& dir, std::vector<Refresh>& refreshes,
                   std::string& error);

std::filesystem::path FramePath(const std::filesystem::path& dir, uint64_t frame);
const char* SceneName(int scene);

}  // namespace flash
