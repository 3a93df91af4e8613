// A small harness for tests that run a program on the stand-in PC. It builds a Machine on the
// virtual clock with a temporary data directory (removed again afterwards), its configuration and
// scheduled keys, runs a load/entry pair of plain functions (a lambda without captures will do),
// and keeps what the run showed and printed: a copy of every display refresh (or only its hash),
// the console and error text, and every audio frame. Nothing waits on the host clock.
//
//   testsupport::MachineRun run;
//   run.WriteFile("QUORVINT.DAT", bytes);                // into the temporary data directory
//   run.config.sound_card = machine::SoundCardConfig{};  // a card at 240h, line 11
//   run.TypeKey(2'000'000'000, 0x1E);                    // press A at 2 s, release 50 ms later
//   int code = run.Run(&LoadProgram, &RunProgram);
//   EXPECT_EQ(run.console, "...");
//   run.refreshes.back().screen[0] ...; run.machine().CallLog() ...
//
// Inside the program, MachineRun::Current() reaches the harness (tests often need it from a
// handler or entry function that cannot capture). A run that goes on past `time_limit_ns` of
// virtual time is stopped with exit code kTimeLimitExit, so a program that never ends fails its
// test instead of hanging it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/Machine.h"
#include "tests/support/Files.h"

namespace testsupport {

class MachineRun {
 public:
  static constexpr int kTimeLimitExit = 124;

  // One display refresh as the machine handed it over.
  struct Frame {
    uint64_t index = 0;
    machine::TimeNs time_ns = 0;
    uint8_t mode = 0;
    uint8_t border = 0;
    uint64_t hash = 0;            // of mode, border, DAC and the screen (mode 0x13) or text
    std::vector<uint8_t> screen;  // 64000 bytes; empty unless keep_frames
    std::vector<uint8_t> dac;     // 768 bytes; empty unless keep_frames
    std::vector<uint8_t> text;    // 4000 bytes; empty unless keep_frames
    std::vector<std::vector<uint8_t>> watched;  // the bytes of each Watch()ed symbol, in order
  };
  struct AudioChunk {
    machine::TimeNs time_ns = 0;  // of the chunk's first frame
    size_t first_frame = 0;       // index into `audio` / 2
    uint32_t frame_count = 0;
  };

  MachineRun();  // makes the temporary data directory; config.data_dir points at it
  ~MachineRun();
  MachineRun(const MachineRun&) = delete;
  MachineRun& operator=(const MachineRun&) = delete;

  // Set before Run. data_dir is the temporary directory; trace_calls is on.
  machine::MachineConfig config;
  bool keep_frames = true;  // false: keep only index, time, mode, border, hash and watched bytes
  machine::TimeNs time_limit_ns = 600'000'000'000ull;

  // Files in the data directory.
  const std::filesystem::path& DataDir() const { return data_dir_.path(); }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
  void WriteFile(const std::string& name, const std::string& bytes);

  // Keys as set-1 scan-code bytes at virtual times. TypeKey presses and releases a key (with the
  // 0xE0 prefix on both when `extended`).
  void Key(machine::TimeNs at_ns, uint8_t scan_code);
  void TypeKey(machine::TimeNs at_ns, uint8_t scan_code, bool extended = false,
               machine::TimeNs hold_ns = 50'000'000);

  // Copies `size` bytes of the named symbol (see RegisterSymbol) at every refresh into
  // Frame::watched; all zero while the program has not registered it.
  void Watch(const std::string& symbol, uint32_t size);

  // Builds the machine from `config`, runs the program and gives its exit code. Once.
  int Run(void (*load)(), void (*entry)());

  // The machine of this run: valid from Run on (also during it, and after it for its logs).
  machine::Machine& machine() { return *machine_; }
  // The harness whose Run is in progress, or null.
  static MachineRun* Current();

  // What the run produced.
  std::vector<Frame> refreshes;
  std::string console;         // DOS console output
  std::string errors;          // DOS handle 2
  std::vector<int16_t> audio;  // interleaved stereo frames, as played
  std::vector<AudioChunk> audio_chunks;
  size_t AudioFrames() const { return audio.size() / 2; }

  // 64-bit FNV-1a, as used for Frame::hash.
  static uint64_t Hash(const uint8_t* bytes, size_t size, uint64_t seed = 14695981039346656037ull);

 private:
  class Sinks;
  TempDir data_dir_;
  std::vector<std::pair<machine::TimeNs, uint8_t>> keys_;
  std::vector<std::pair<std::string, uint32_t>> watches_;
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<Sinks> sinks_;
};

}  // namespace testsupport
