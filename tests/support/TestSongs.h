// Small modules for tests and fuzz targets, built with the S3M writer: a looped square wave as
// instrument 1, patterns of notes ending in a break, order lists, and a busy module with something
// in every part of the file.
//
//   s3m::Module song = SquareSong({.title = "short", .channels = 2});
//   song.patterns = {PhrasePattern(2, {.rows = 32}), PhrasePattern(2, {.rows = 6})};
//   song.orders = OrderList({0}, 1, 33);  // 0, then 1 thirty-three times, then the end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/s3m/S3mWriter.h"

namespace testsupport {

// A note of instrument 1, and an effect alone.
s3m::Cell NoteCell(int octave, int semitone, uint8_t volume = 40);
s3m::Cell EffectCell(char command, uint8_t info = 0);

// One period of a square wave, `period` samples between +amplitude and -amplitude, looped.
s3m::Sample SquareWave(int16_t amplitude, int period);

struct SongPlan {
  std::string title = "test";
  int channels = 2;
  uint8_t speed = 1;
  uint8_t tempo = 125;
  int16_t amplitude = 5000;  // of the square wave
  int period = 32;           // its length in samples
};
// A module with the square wave as its only instrument, and neither patterns nor orders.
s3m::Module SquareSong(const SongPlan& plan);

struct Phrase {
  int rows = 64;  // fewer: a pattern break in the last of them
  int every = 0;  // a note on channel 0 every this many rows from row 0; 0: only in row 0
  int octave = 4;
  int semitone = 0;
  bool rising = false;  // each further note a semitone higher
  uint8_t volume = 40;
  bool notes = true;  // false: no note at all
};
// The break goes on channel 1 (channel 0 in a one-channel pattern).
s3m::Pattern PhrasePattern(int channels, const Phrase& phrase);

// `orders`, then pattern `then` `times` times, then the end marker.
std::vector<uint8_t> OrderList(std::vector<uint8_t> orders, uint8_t then = 0, int times = 0);

// Three instruments (8- and 16-bit, looped and not), three patterns of notes, volume slides,
// speed and tempo changes and a break, skip markers in the order list.
s3m::Module BusyModule();

}  // namespace testsupport
