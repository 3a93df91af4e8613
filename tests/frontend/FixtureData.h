// A small data directory for whole runs of the front end: a resource file of the right size filled
// with a fixed pseudo-random pattern, and two short, fast modules built in code (the first steps
// through 30 orders of 64 rows in about 20 s, the second is one order long).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/s3m/S3mWriter.h"

namespace fixture {

inline std::vector<uint8_t> ResourceBytes() {
  std::vector<uint8_t> bytes(777296);
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

inline std::vector<uint8_t> ModuleBytes(int orders, int note_semitone) {
  s3m::Module module;
  module.title = "fixture";
  module.initial_speed = 1;
  module.initial_tempo = 250;
  module.channels = 4;
  s3m::Sample sample;
  sample.name = "square";
  for (int i = 0; i < 64; ++i) sample.data.push_back(i < 32 ? 8000 : -8000);
  sample.loop = true;
  sample.loop_begin = 0;
  sample.loop_end = 64;
  module.samples.push_back(sample);
  s3m::Pattern pattern(module.channels);
  for (int row = 0; row < 64; row += 8) {
    pattern.at(row, 0) = {s3m::Note(4, note_semitone), 1, 48, 0, 0};
  }
  module.patterns.push_back(pattern);
  module.orders.assign(static_cast<size_t>(orders), 0);
  module.orders.push_back(s3m::kOrderEnd);
  return s3m::Write(module);
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    do {
      path_ = base / ("quorvint-frontend-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Fills `dir` with quorvint.dat, quorvint.s3m and dravok.s3m.
inline void WriteDataDir(const std::filesystem::path& dir) {
  WriteFile(dir / "quorvint.dat", ResourceBytes());
  WriteFile(dir / "quorvint.s3m", ModuleBytes(30, 0));
  WriteFile(dir / "dravok.s3m", ModuleBytes(1, 7));
}

}  // namespace fixture
