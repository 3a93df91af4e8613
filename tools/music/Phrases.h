// Melodic lines as lists of notes, and the helpers that lay them into a Score with an echo, a
// vibrato on long notes and a cut where a note ends before the next one starts.
#pragma once

#include <vector>

#include "tools/music/Score.h"

namespace music {

struct Tone {
  int row;   // from the phrase's start
  int note;  // keyboard number
  int rows;  // length
};
using Phrase = std::vector<Tone>;

struct Voice {
  int channel;
  int instrument;
  double velocity;
  int echo_channel = -1;  // -1: no echo
  int echo_rows = 3;
  double echo_velocity = 0.4;
  int transpose = 0;
  uint8_t vibrato = 0x23;  // H command on notes of 6 rows or more; 0 for none
};

void Play(Score& score, int at, const Phrase& phrase, const Voice& voice);

// Sixteenth notes through `chord.tones` in the order `steps` gives (indexes, wrapping), over
// `rows` rows, each `every` rows; an echo a few rows later on `echo_channel` if it is not -1.
void Arpeggio(Score& score, int at, int rows, const Chord& chord, const std::vector<int>& steps,
              const Voice& voice, int every = 1);

}  // namespace music
