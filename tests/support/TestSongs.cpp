// The test modules of TestSongs.h.
#include "tests/support/TestSongs.h"

#include <utility>

namespace testsupport {

s3m::Cell NoteCell(int octave, int semitone, uint8_t volume) {
  return {s3m::Note(octave, semitone), 1, volume, 0, 0};
}

s3m::Cell EffectCell(char command, uint8_t info) {
  return {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command(command), info};
}

s3m::Sample SquareWave(int16_t amplitude, int period) {
  s3m::Sample sample;
  sample.name = "square";
  for (int i = 0; i < period; ++i) {
    // An odd period gives the extra sample to the low half: period 5 makes two high samples and
    // three low ones.
    sample.data.push_back(static_cast<int16_t>(i < period / 2 ? amplitude : -amplitude));
  }
  sample.loop = true;
  sample.loop_begin = 0;
  sample.loop_end = static_cast<uint32_t>(period);
  return sample;
}

s3m::Module SquareSong(const SongPlan& plan) {
  return {.title = plan.title,
          .initial_speed = plan.speed,
          .initial_tempo = plan.tempo,
          .channels = plan.channels,
          .samples = {SquareWave(plan.amplitude, plan.period)}};
}

s3m::Pattern PhrasePattern(int channels, const Phrase& phrase) {
  s3m::Pattern pattern(channels);
  if (phrase.notes) {
    // With `every` at 0 the step is a whole pattern, so the loop ends after the note in row 0.
    const int step = phrase.every > 0 ? phrase.every : 64;
    for (int row = 0, n = 0; row < phrase.rows; row += step, ++n) {
      pattern.at(row, 0) =
          NoteCell(phrase.octave, phrase.semitone + (phrase.rising ? n : 0), phrase.volume);
    }
  }
  // Written after the notes, so in a one-channel pattern the break replaces a note that falls on
  // the same row. `rows` must be at least 1; 32 puts the break in row 31, and 64 needs none
  // because the pattern ends by itself.
  if (phrase.rows < 64) pattern.at(phrase.rows - 1, channels > 1 ? 1 : 0) = EffectCell('C');
  return pattern;
}

std::vector<uint8_t> OrderList(std::vector<uint8_t> orders, uint8_t then, int times) {
  // OrderList({0}, 1, 33) gives 35 bytes: the 0, thirty-three 1s and the end marker.
  orders.insert(orders.end(), static_cast<size_t>(times), then);
  orders.push_back(s3m::kOrderEnd);
  return orders;
}

s3m::Module BusyModule() {
  s3m::Module module{.title = "busy", .initial_speed = 3, .channels = 6};
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> data;
    // The samples are 40, 70 and 100 values long. Only the last is looped, and its length covers
    // the loop from 4 to 60.
    for (int k = 0; k < 40 + 30 * i; ++k) data.push_back(static_cast<int16_t>(k * 700 - 9000));
    module.samples.push_back({.name = "s" + std::to_string(i),
                              .data = std::move(data),
                              .sixteen_bit = i != 1,
                              .loop = i == 2,
                              .loop_begin = 4,
                              .loop_end = 60});
  }
  for (int p = 0; p < 3; ++p) {
    s3m::Pattern pattern(module.channels);
    for (int row = 0; row < 64; row += 3) {
      // Rows go up in threes, so row % 6 is 0 or 3 and notes land on channels 0 and 3 only. The
      // effects set below therefore replace none of them: row 30 has its note on channel 0, not 3.
      pattern.at(row, row % 6) = {s3m::Note(3 + p, row % 12), static_cast<uint8_t>(1 + row % 3),
                                  static_cast<uint8_t>(row), 0, 0};
    }
    pattern.at(5, 1) = EffectCell('D', 0x0F);
    pattern.at(9, 2) = EffectCell('A', 2);
    pattern.at(30, 3) = EffectCell('T', 150);
    if (p == 1) pattern.at(40, 4) = EffectCell('C', 0x10);
    module.patterns.push_back(pattern);
  }
  // Pattern 1, the one with the break, is played twice, with pattern 2 between.
  module.orders = {0, s3m::kOrderSkip, 1, 2, 1, s3m::kOrderEnd};
  return module;
}

}  // namespace testsupport
