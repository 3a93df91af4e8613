// A rig for running scene procedures one at a time on the virtual clock. It prepares the machine
// the way start-up does (work buffers, the resource file, mode 0x13, the keyboard handler), drives
// SongPosition from a timer handler of its own on a schedule counted in frames, presses keys on
// the same schedule, runs the scenes and keeps what they left behind.
//
// Frames count from the scene's start, which the rig aligns to a display refresh R(k). A paced
// frame n is drawn from R(k + n - 1) and shown at R(k + n), where its end tests run. A step
// "after frame n" falls inside the interval after R(k + n - 1), so frame n's end tests and frame
// n + 1's opening tests see it; after frame 0 means before the scene begins.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "tests/support/MachineRun.h"

namespace scenetest {

constexpr machine::TimeNs kRefreshNs = machine::RefreshTime(1);
constexpr machine::TimeNs kHalfRefreshNs = kRefreshNs / 2;

struct SongStep {
  int after_frames;
  uint8_t order;
  uint8_t row;
  machine::TimeNs within_ns = kHalfRefreshNs;  // how far into the interval the change falls
};

struct KeyPress {
  int after_frames;
  machine::TimeNs within_ns = kHalfRefreshNs;
};

// What the test sets before the run (the program's entry cannot capture).
struct Rig {
  std::vector<void (*)()> scenes = {};  // run one after the other
  std::vector<SongStep> song = {};      // in time order
  std::vector<KeyPress> keys = {};
  // Instead of the rig's song clock: the first module on the silent driver, playing from before
  // the scenes (the data directory must hold both modules).
  bool real_music = false;
  // Runs inside the program after the set-up, before the song starts (set variables, fill
  // buffers).
  std::function<void()> before = {};
};

// The state the scenes returned with.
struct Outcome {
  bool returned = false;
  uint64_t first_refresh = 0;  // k: the scenes begin at R(k)
  machine::TimeNs end_ns = 0;  // when the last scene returned
  uint64_t end_refresh = 0;    // the refresh that shows the state on return
  std::vector<uint8_t> image, table, texture, aux, palette, screen;
  uint8_t order = 0, row = 0, key_hit = 0;
};

Rig& TheRig();
const Outcome& TheOutcome();

// Marks the work buffers are filled with before anything is loaded: byte i of buffer b.
uint8_t BufferMark(int buffer, uint32_t i);
enum BufferId { kImage = 0, kTable = 1, kTexture = 2, kAux = 3, kPalette = 4 };

// The resource file of the tests: kResourceFileBytes, byte f a hash of f, so that every slice of it
// is recognisable where it lands.
uint8_t FixtureByte(uint32_t file_offset);
std::vector<uint8_t> ResourceFixture();

// Writes `resource` as quorvint.dat (and, for real_music, two small modules), then runs the rig
// with TheRig() on `run`. Gives the exit code.
int RunRig(testsupport::MachineRun& run, const std::vector<uint8_t>& resource);
// The same with TheRig() set to `rig` first.
int RunRig(testsupport::MachineRun& run, const std::vector<uint8_t>& resource, Rig rig);

// The refresh of this run with this index, or null.
const testsupport::MachineRun::Frame* RefreshAt(const testsupport::MachineRun& run, uint64_t index);
// The refresh that shows paced frame n of the scene (frame 0: the screen as the scene began).
const testsupport::MachineRun::Frame* ShownFrame(const testsupport::MachineRun& run, int n);

// The slice [offset, offset + size) of the fixture, to compare with a buffer.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, uint32_t offset, uint32_t size);
// The bytes the work buffer `buffer` was filled with before the scenes ran.
std::vector<uint8_t> Marks(int buffer, uint32_t size);
// A palette as the DAC holds it: 6 bits per component.
std::vector<uint8_t> Dac(const std::vector<uint8_t>& palette);

// Names parameterised cases by their `name` field.
struct CaseName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& info) const {
    return info.param.name;
  }
};

// Equal byte strings; on failure names the first difference instead of printing both.
testing::AssertionResult Same(const std::vector<uint8_t>& actual,
                              const std::vector<uint8_t>& expected);

}  // namespace scenetest
