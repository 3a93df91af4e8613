// Builds S3M tracker module files in memory: header, order list, parapointers, instruments
// with 8- or 16-bit unsigned sample data, and packed patterns. Used by the music generator and by
// tests that need small modules of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

constexpr uint8_t kNoNote = 255;
constexpr uint8_t kNoteOff = 254;
constexpr uint8_t kNoVolume = 255;
constexpr uint8_t kOrderSkip = 254;  // "+++" marker in the order list
constexpr uint8_t kOrderEnd = 255;   // "---" end of song

// A note as the format stores it: octave in the high nibble, semitone (0 = C) in the low one.
constexpr uint8_t Note(int octave, int semitone) {
  return static_cast<uint8_t>((octave << 4) | semitone);
}
// An effect command letter as its number (A = 1, B = 2, ...).
constexpr uint8_t Command(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }

struct Cell {
  uint8_t note = kNoNote;
  uint8_t instrument = 0;      // 1-based; 0 = none
  uint8_t volume = kNoVolume;  // 0-64 or kNoVolume
  uint8_t command = 0;         // 0 = none, else Command('A')...
  uint8_t info = 0;
};

struct Pattern {
  // rows[r][c] for 64 rows and Module::channels channels.
  std::vector<std::vector<Cell>> rows;
  explicit Pattern(int channels = 8) : rows(64, std::vector<Cell>(channels)) {}
  Cell& at(int row, int channel) { return rows.at(row).at(channel); }
};

struct Sample {
  std::string name = {};
  std::vector<int16_t> data = {};  // signed PCM, mono; written as unsigned 16-bit (or 8-bit)
  bool sixteen_bit = true;
  uint32_t c2spd = 8363;  // playback rate of C-4 (middle C in the format's numbering)
  uint8_t volume = 64;
  bool loop = false;
  uint32_t loop_begin = 0, loop_end = 0;  // in samples; end exclusive
};

struct Module {
  std::string title = {};
  uint8_t initial_speed = 6;
  uint8_t initial_tempo = 125;
  uint8_t global_volume = 64;
  uint8_t master_volume = 0xB0;  // bit 7 stereo; low 7 bits the mixing volume
  int channels = 8;  // 1 to 32; channel c gets setting c < 8 ? left : right unless panning set
  std::vector<uint8_t> panning = {};  // per channel 0 (left) .. 15 (right); empty = default panning
  std::vector<uint8_t> orders = {};   // pattern numbers, kOrderSkip, kOrderEnd; written as given
  std::vector<Sample> samples = {};
  std::vector<Pattern> patterns = {};
};

// The whole file. Writes "SCRM" at 44, type 16 at 29, version 0x1320, unsigned samples (Ffi 2).
std::vector<uint8_t> Write(const Module& module);

// Empty when `module` makes a file that libxmp and other players load and play as written; else
// the first problem found (counts out of range, orders naming missing patterns, loops outside
// their sample, A00, sample data beyond what a 16-bit segment reaches, ...).
std::string Validate(const Module& module);

}  // namespace s3m
