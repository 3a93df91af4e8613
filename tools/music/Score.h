// Writing music into a module: one pattern per order, positions counted in rows from the start
// of the song (order * 64 + row), notes by keyboard number (60 = the format's C-4), loudness as a
// velocity scaled by a per-instrument level so that the mix is set in one table, and by a ride of
// the whole mix along the song so that its sections' loudness is set in one place. Positions past
// the last order wrap to the first, as the song does when it loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/s3m/S3mWriter.h"

namespace music {

constexpr int kRows = 64;

// A song position in rows: order `order`, row `row`.
constexpr int At(int order, int row = 0) { return order * kRows + row; }

// A chord: its bass root, the pad voicing and the tones an arpeggio runs through.
struct Chord {
  int root;                  // bass note, A1 (33) to G#2 (44)
  std::vector<int> voicing;  // pad notes, low to high
  std::vector<int> tones;    // arpeggio notes, low to high
  Chord Transposed(int semitones) const;
};

class Score {
 public:
  Score(const std::string& title, int channels, int orders, uint8_t tempo, uint8_t speed);

  // Adds an instrument at `level` (0 to 1 of full volume); returns its 1-based number.
  int AddInstrument(s3m::Sample sample, double level);
  void Pan(int channel, int pan);  // 0 (left) to 15 (right); 8 is the centre, p and 16 - p mirror
  // Scales every note struck in rows [from, to) by a gain going from `from_db` to `to_db` (in
  // steps of a row, linear in decibels). Later rides over the same rows replace earlier ones.
  void Ride(int from, int to, double from_db, double to_db);

  // A note at `velocity` (0 to 1); a command may go with it.
  void Note(int at, int channel, int note, int instrument, double velocity, char command = 0,
            uint8_t info = 0);
  // A command on its own; it keeps a note already in the cell.
  void Command(int at, int channel, char command, uint8_t info);
  // Sets the channel's volume to `velocity` of the instrument's level without a new note.
  void Volume(int at, int channel, int instrument, double velocity);
  // Keeps a held note at `velocity` on the ride over rows [from, to): its volume is set again on
  // every row, so that a fade of the ride takes it down too.
  void Sustain(int from, int to, int channel, int instrument, double velocity);
  // Ends the channel's note.
  void Cut(int at, int channel);
  // Empties the cell: whatever was written there is not played.
  void Rest(int at, int channel);
  bool Busy(int at, int channel) const;

  // A bar-long drum line: one character a row, ' ' or '-' nothing, '.' 'o' 'x' 'X' rising.
  void Drums(int at, int channel, int instrument, const char* line, double scale = 1.0);

  const s3m::Module& Module() const { return module_; }

 private:
  s3m::Cell& CellAt(int at, int channel);
  uint8_t VolumeFor(int at, int instrument, double velocity) const;
  int Wrapped(int at) const;

  s3m::Module module_;
  std::vector<double> levels_;
  std::vector<double> ride_;  // gain per row
};

}  // namespace music
