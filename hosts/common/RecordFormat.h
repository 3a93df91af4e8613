// The recorder's fixed formats, which every host and tool reads the same way: which audio sample a
// refresh starts at, the trace's 64-bit hash (xxHash's XXH3), the trace line of one refresh and
// its one reader, and the name of a refresh's frame file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/Machine.h"

namespace hosts {

// The first audio sample (the card's 44.1 kHz) of refresh k: floor(k * 44100 * 1796 / 125875).
constexpr uint64_t RefreshFirstSample(uint64_t k) {
  return k * machine::kAudioRate * machine::kRefreshNum / machine::kRefreshDen;
}

// The audio sample at virtual time `time_ns`, to the nearest sample (the card stamps each block
// with the time of its first frame, which is a whole sample rounded to a nanosecond).
constexpr uint64_t SampleAt(machine::TimeNs time_ns) {
  return (time_ns * machine::kAudioRate + 500'000'000ull) / 1'000'000'000ull;
}

// Where every host puts the card's sound: the card hands over its frames in order, and a chunk
// that starts later than the frames so far (the card was stopped meanwhile) is placed at its own
// time. The frames of silence before the chunk that starts at `time_ns`.
constexpr uint64_t SilenceBefore(machine::TimeNs time_ns, uint64_t frames_so_far) {
  return SampleAt(time_ns) > frames_so_far ? SampleAt(time_ns) - frames_so_far : 0;
}

// The hash the trace gives of a screen or a palette: XXH3 64 without a seed, the same on every host
// and CPU.
uint64_t TraceHash(const uint8_t* bytes, size_t size);

// The program's variables a trace line tells, as the machine finds them: null before the program
// has registered them.
struct ShowSymbols {
  const volatile uint8_t* song_position = nullptr;  // order, row
  const volatile uint8_t* key_hit = nullptr;
  const volatile uint8_t* scene = nullptr;  // 0 before the first scene, then 1 to 9
};
ShowSymbols SymbolsOf(const machine::Machine& m);

// What the trace and the frames' text entries tell of one refresh.
struct RefreshFacts {
  uint64_t frame = 0;
  uint64_t time_us = 0;
  uint8_t mode = 0;
  uint8_t scene = 0;
  uint8_t order = 0;
  uint8_t row = 0;
  uint8_t border = 0;
  uint8_t key_hit = 0;
  uint64_t screen_hash = 0;   // the 64000-byte screen in mode 0x13, the 4000-byte text otherwise
  uint64_t palette_hash = 0;  // the 768 DAC bytes
};

// The facts of a refresh but its hashes: cheap enough for the thread that runs the show.
RefreshFacts FactsOf(const machine::Refresh& refresh, const ShowSymbols& symbols);
// Fills in the hashes: `screen` holds 64000 bytes in mode 0x13 (facts.mode), else 4000, and `dac`
// 768 bytes.
void AddHashes(RefreshFacts& facts, const uint8_t* screen, const uint8_t* dac);
// The bytes of a refresh's screen that its hash covers.
constexpr size_t ScreenBytes(uint8_t mode) { return mode == 0x13 ? 64000 : 4000; }

// "frame=12 time_us=171325 mode=13 scene=2 order=0 row=0 border=0 keyhit=0 screen=...
// palette=...", ending in a newline.
std::string TraceLine(const RefreshFacts& facts);
// The facts of a trace line (with or without its newline); false when it is not one.
bool ReadTraceLine(const std::string& line, RefreshFacts& facts);

// "frame-000012.png": the recorder's picture of refresh `frame`.
std::string FrameFileName(uint64_t frame);

}  // namespace hosts
