// Reading a recording's trace through its one reader (hosts/common/RecordFormat.h): each refresh
// in mode 13 belongs to the scene its line names, every text-mode one to the console.
#include "tools/flash/Recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "hosts/common/RecordFormat.h"
#include "machine/Machine.h"
#include "tools/art/PackFiles.h"

namespace flash {
namespace {

namespace fs = std::filesystem;

// A trace line takes about 120 bytes: this holds some 2 million refreshes, eight hours.
constexpr size_t kMaxTraceBytes = size_t{256} << 20;

bool ReadTrace(const fs::path& path, std::vector<Refresh>& out, std::string& error) {
  // Read whole through the checked reader: a pipe or device in its place is refused, not waited
  // on or read without end.
  std::vector<uint8_t> bytes;
  if (!art::ReadWholeFile(path, kMaxTraceBytes, bytes, error)) return false;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  bytes = {};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    hosts::RefreshFacts facts;
    if (!hosts::ReadTraceLine(line, facts)) {
      error = path.string() + ":" + std::to_string(number) + ": not a trace line";
      return false;
    }
    Refresh r{facts.frame, facts.time_us, kTextMode};
    if (facts.mode == 0x13) r.scene = facts.scene;
    out.push_back(r);
  }
  if (out.empty()) {
    error = path.string() + ": no refreshes";
    return false;
  }
  return true;
}

}  // namespace

fs::path FramePath(const fs::path& dir, uint64_t frame) {
  return dir / hosts::FrameFileName(frame);
}

bool ReadRefreshes(const fs::path& dir, std::vector<Refresh>& refreshes, std::string& error) {
  refreshes.clear();
  std::error_code code;
  if (!fs::is_directory(dir, code)) {
    error = dir.string() + ": not a folder";
    return false;
  }
  // A trace takes precedence, and if it fails to parse there is no fallback to the picture names.
  if (fs::exists(dir / "trace.txt", code)) return ReadTrace(dir / "trace.txt", refreshes, error);
  std::vector<uint64_t> frames;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, code)) {
    const std::string name = e.path().filename().string();
    unsigned long long n = 0;
    char tail[8] = {};
    // Reading up to four characters makes a longer ending such as "pngx" fail the comparison.
    if (std::sscanf(name.c_str(), "frame-%llu.%4s", &n, tail) == 2 && std::string(tail) == "png") {
      frames.push_back(n);
    }
  }
  // Directory iteration has no set order, while the flash meter needs frames in display order.
  std::sort(frames.begin(), frames.end());
  for (uint64_t f : frames) {
    refreshes.push_back({f, machine::RefreshTime(f) / 1000, kUnnamed});
  }
  if (refreshes.empty()) {
    error = dir.string() + ": neither trace.txt nor frame-NNNNNN.png files";
    return false;
  }
  return true;
}

const char* SceneName(int scene) {
  static const char* const kNames[] = {"text mode",   "intro walk",  "opening warp", "tunnel",
                                       "word map",    "second warp", "flip picture", "fast tunnel",
                                       "warp window", "finale",      "recording"};
  return scene >= 0 && scene <= kUnnamed ? kNames[scene] : "?";
}

}  // namespace flash
