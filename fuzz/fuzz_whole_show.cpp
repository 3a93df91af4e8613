// Fuzz target: the whole show on any quorvint.dat. The input describes the file:
//   bytes 0 to 2   its length, little-endian, taken modulo 2^20 (so shorter, exactly as long and
//                  longer than the 777296 bytes the scenes read);
//   bytes 3 on     its content, repeated as often as the length needs (none: all zeros).
// An input of fewer than three bytes is the file itself. The show runs with two short songs, 20
// frames a second and a key once the finale has begun; it must run through all nine scenes and
// end at the key with the closing text, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/DemoSequence.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::vector<uint8_t> ResourceFileFrom(const uint8_t* data, size_t size) {
  if (size < 3) return std::vector<uint8_t>(data, data + size);
  const size_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF;
  std::vector<uint8_t> file(length, 0);
  const size_t content = size - 3;
  if (content > 0) {
    for (size_t i = 0; i < length; ++i) file[i] = data[3 + i % content];
  }
  return file;
}

fuzzsupport::RunResult RunShow(const std::vector<uint8_t>& file, bool hash_screens) {
  using namespace fuzzsupport;
  WriteScratchFile("quorvint.dat", file);
  RunSettings settings;
  settings.pacing = {machine::PaceMode::kFixed, 20};
  settings.key_ns = kShortShowKeyNs;
  settings.limit_ns = kShortShowKeyNs + 5 * kSecond;
  settings.hash_screens = hash_screens;
  return RunProgram(settings, &LoadProgram, &DemoMain);
}

void CheckShow(const fuzzsupport::RunResult& show) {
  using namespace fuzzsupport;
  if (show.exit_code != 0 || !show.errors.empty()) {
    Finding("the show ended with code " + std::to_string(show.exit_code) + ": " + show.errors);
  }
  if (show.console != ClosingText()) Finding("the closing text is not what was printed");
  if (!show.finale_opened_ns || *show.finale_opened_ns >= kShortShowKeyNs) {
    Finding(
        "the show did not reach the finale before the key: " +
        (show.finale_opened_ns ? std::to_string(*show.finale_opened_ns) : std::string("never")));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckShow(RunShow(ResourceFileFrom(data, size), false));
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace fuzzsupport;
  WriteScratchFile("quorvint.s3m", ShortShowFirstSong());
  WriteScratchFile("dravok.s3m", ShortShowSecondSong());
  // Program load starts every show afresh: two shows on the same file in this process show the
  // same.
  std::vector<uint8_t> file(777296);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const RunResult first = RunShow(file, true);
  CheckShow(first);
  const RunResult second = RunShow(file, true);
  if (second.screens != first.screens) Finding("a second show in the process shows otherwise");
  return 0;
}
