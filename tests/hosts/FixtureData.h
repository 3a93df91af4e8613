// A small data directory for whole runs of the hosts: a resource file of the right size filled
// with a fixed pseudo-random pattern, and two short, fast modules built in code (the first steps
// through 30 orders of 64 rows in about 20 s, the second is one order long).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/TestSongs.h"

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
  s3m::Module module = testsupport::SquareSong(
      {.title = "fixture", .channels = 4, .tempo = 250, .amplitude = 8000, .period = 64});
  module.patterns.push_back(
      testsupport::PhrasePattern(4, {.every = 8, .semitone = note_semitone, .volume = 48}));
  module.orders = testsupport::OrderList({}, 0, orders);
  return s3m::Write(module);
}

// Fills `dir` with quorvint.dat, quorvint.s3m and dravok.s3m.
inline void WriteDataDir(const std::filesystem::path& dir) {
  testsupport::WriteBytes(dir / "quorvint.dat", ResourceBytes());
  testsupport::WriteBytes(dir / "quorvint.s3m", ModuleBytes(30, 0));
  testsupport::WriteBytes(dir / "dravok.s3m", ModuleBytes(1, 7));
}

}  // namespace fixture
