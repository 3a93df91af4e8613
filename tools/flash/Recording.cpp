// Reading a recording's trace ("frame=12 time_us=171325 mode=13 order=0 row=0 ... palette=...")
// and naming the scenes. The scenes end at fixed song positions: the opening warp plays orders 0
// to 3, the tunnel 4 to 7, the word map 8 to 15, the second warp 16 to 19, the flip picture 20
// to 23, the fast tunnel 24 and 25 and the warp window from 26 until the song wraps, after which
// the finale plays the second tune from its own order 0.
#include "tools/flash/Recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "machine/Machine.h"
#include "tools/art/PackFiles.h"

namespace flash {
namespace {

namespace fs = std::filesystem;

int SceneOfOrder(int order) {
  if (order < 4) return 2;
  if (order < 8) return 3;
  if (order < 16) return 4;
  if (order < 20) return 5;
  if (order < 24) return 6;
  if (order < 26) return 7;
  return 8;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

bool Number(const std::map<std::string, std::string>& fields, const char* key, uint64_t& value) {
  const auto it = fields.find(key);
  if (it == fields.end() || it->second.empty()) return false;
  char* end = nullptr;
  value = std::strtoull(it->second.c_str(), &end, 10);
  return *end == 0;
}

// A trace line takes about 120 bytes: this holds some 2 million refreshes, eight hours.
constexpr size_t kMaxTraceBytes = size_t{256} << 20;

bool ReadTrace(const fs::path& path, std::vector<Refresh>& out, std::string& error) {
  // Read whole through the checked reader: a pipe or device in its place is refused, not waited
  // on or read without end.
  std::vector<uint8_t> bytes;
  if (!art::ReadWholeFile(path, kMaxTraceBytes, bytes, error)) return false;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  bytes = {};
  int scene = 0;
  std::string walk_palette;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    const auto fields = Fields(line);
    uint64_t frame = 0, time_us = 0, order = 0;
    if (!Number(fields, "frame", frame) || !Number(fields, "time_us", time_us) ||
        !Number(fields, "order", order) || !fields.count("mode") || !fields.count("palette")) {
      error = path.string() + ":" + std::to_string(number) + ": not a trace line";
      return false;
    }
    Refresh r{frame, time_us, kTextMode};
    if (fields.at("mode") == "13") {
      const std::string& palette = fields.at("palette");
      if (scene == 0) {
        scene = 1;
        walk_palette = palette;
      }
      if (scene == 1 && palette != walk_palette) scene = 2;
      if (scene >= 2 && scene <= 8) {
        if (scene == 8 && order < 26) {
          scene = 9;
        } else if (SceneOfOrder(int(order)) > scene) {
          scene = SceneOfOrder(int(order));
        }
      }
      r.scene = scene;
    }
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
  char name[40];
  snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return dir / name;
}

bool ReadRefreshes(const fs::path& dir, std::vector<Refresh>& refreshes, std::string& error) {
  refreshes.clear();
  std::error_code code;
  if (!fs::is_directory(dir, code)) {
    error = dir.string() + ": not a folder";
    return false;
  }
  if (fs::exists(dir / "trace.txt", code)) return ReadTrace(dir / "trace.txt", refreshes, error);
  std::vector<uint64_t> frames;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, code)) {
    const std::string name = e.path().filename().string();
    unsigned long long n = 0;
    char tail[8] = {};
    if (std::sscanf(name.c_str(), "frame-%llu.%4s", &n, tail) == 2 && std::string(tail) == "png") {
      frames.push_back(n);
    }
  }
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
