// What the fuzz targets share: a scratch folder for the files a run reads, one run of a program on
// a fresh machine on the virtual clock with sinks that keep only what the targets check, and the
// two songs of a short show. libFuzzer runs every input in the same process: the show's program
// load gives every program-wide variable its initial value, and a target with a load of its own
// resets what it uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/When.h"
#include "machine/Machine.h"
#include "tests/support/ShowFixture.h"

namespace fuzzsupport {

using testsupport::ClosingText;

constexpr machine::TimeNs kSecond = 1'000'000'000ull;

// A folder made at the first call and removed when the process ends or reports a finding; one
// left by a process that crashed is removed by the next process that makes its own.
const std::filesystem::path& ScratchDir();
void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
void WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);

struct RunSettings {
  std::optional<machine::SoundCardConfig> card;  // the sound card fitted, if any
  machine::Pacing pacing;
  std::vector<machine::TimeNs> keys_ns;  // Esc pressed at each, released 20 ms later
  // A run-up to a starting point, watched as the window and the page watch theirs; and keys
  // pressed that long after the refresh that ends it (a viewer's keys after a seek).
  std::optional<hosts::When> run_up;
  std::vector<machine::TimeNs> keys_after_run_up_ns;
  machine::TimeNs limit_ns = 60 * kSecond;  // a run still going then is stopped: exit code 124
  bool hash_screens = false;
  // A small machine: every fresh one is cleared, and the targets make one per input.
  uint32_t memory_bytes = 2u << 20;
  uint32_t high_pool_bytes = 768u << 10;
};

struct RunResult {
  int exit_code = -1;
  std::string console;
  std::string errors;
  uint64_t screens = 0;  // a hash of every refresh, when asked for
  std::optional<machine::TimeNs> finale_opened_ns;
  machine::TimeNs last_refresh_ns = 0;
  // The first refresh that found the program's own keyboard handler in place: keys before it
  // reach the power-on handler, which drops them.
  std::optional<machine::TimeNs> keyboard_ready_ns;
  // The refresh that ended the run-up, and whether it gave up on the starting point.
  std::optional<machine::TimeNs> run_up_over_ns;
  bool run_up_gave_up = false;
};

constexpr int kStoppedAtTheLimit = 124;

// Builds a machine with the scratch folder as its data folder and runs the program.
RunResult RunProgram(const RunSettings& settings, void (*load)(), void (*entry)());

// A first song that passes every order the scenes wait for within five seconds of the start of
// playback (order 0 has 32 rows, the other 33 orders six rows each, one tick a row: 120 ms, so a
// scene drawing 20 frames a second sees each order), and a one-order second song. Scene 9
// begins about 8.4 s into a show.
std::vector<uint8_t> ShortShowFirstSong();
std::vector<uint8_t> ShortShowSecondSong();
constexpr machine::TimeNs kShortShowKeyNs = 9'000'000'000ull;

// Reports what the input did wrong and stops the process, so that libFuzzer keeps the input.
[[noreturn]] void Finding(const std::string& what);

}  // namespace fuzzsupport
