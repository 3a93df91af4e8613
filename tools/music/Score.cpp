// The note-placing helpers behind both songs.
#include "tools/music/Score.h"

#include <cmath>
#include <cstring>

#include "tools/music/Synth.h"

namespace music {

// Shifts a copy, so the chord it is called on keeps its notes; root, voicing and tones move by the
// same amount.
Chord Chord::Transposed(int semitones) const {
  Chord chord = *this;
  chord.root += semitones;
  for (int& note : chord.voicing) note += semitones;
  for (int& note : chord.tones) note += semitones;
  return chord;
}

Score::Score(const std::string& title, int channels, int orders, uint8_t tempo, uint8_t speed) {
  module_.title = title;
  module_.channels = channels;
  module_.initial_tempo = tempo;
  module_.initial_speed = speed;
  module_.panning.assign(static_cast<size_t>(channels), 8);
  // Order n plays pattern n, which lets CellAt use row position / 64 directly as the pattern
  // index.
  for (int order = 0; order < orders; ++order) {
    module_.orders.push_back(static_cast<uint8_t>(order));
    module_.patterns.emplace_back(channels);
  }
  // A gain of 1.0 leaves levels unchanged. The length of this table is also the song length that
  // Wrapped divides by.
  ride_.assign(static_cast<size_t>(orders * kRows), 1.0);
}

int Score::AddInstrument(s3m::Sample sample, double level) {
  module_.samples.push_back(std::move(sample));
  levels_.push_back(level);
  return static_cast<int>(module_.samples.size());
}

void Score::Pan(int channel, int pan) {
  module_.panning.at(static_cast<size_t>(channel)) = static_cast<uint8_t>(pan);
}

// VolumeFor reads the ride when a cell is written, so a ride must be set before the notes it is to
// shape.
void Score::Ride(int from, int to, double from_db, double to_db) {
  for (int at = from; at < to; ++at) {
    // The last row stops one step short of `to_db`: 0 to -8 dB over 4 rows gives 0, -2, -4, -6. An
    // empty range never reaches the division.
    const double db = from_db + (to_db - from_db) * (at - from) / (to - from);
    ride_.at(static_cast<size_t>(Wrapped(at))) = DbGain(db);
  }
}

// With 2 orders (128 rows), position 130 becomes 2. Positions must not be negative, as % would
// keep the sign.
int Score::Wrapped(int at) const { return at % static_cast<int>(ride_.size()); }

s3m::Cell& Score::CellAt(int at, int channel) {
  at = Wrapped(at);
  return module_.patterns.at(static_cast<size_t>(at / kRows)).at(at % kRows, channel);
}

uint8_t Score::VolumeFor(int at, int instrument, double velocity) const {
  const double volume = 64.0 * levels_.at(static_cast<size_t>(instrument - 1)) * velocity *
                        ride_[static_cast<size_t>(Wrapped(at))];
  // Rounds to nearest, then clamps to 1..64: level 0.5 at velocity 0.78 and gain 1 is 24.96,
  // stored as 25. Even velocity 0 gives 1.
  return static_cast<uint8_t>(std::fmin(64.0, std::fmax(1.0, std::floor(volume + 0.5))));
}

void Score::Note(int at, int channel, int note, int instrument, double velocity, char command,
                 uint8_t info) {
  s3m::Cell& cell = CellAt(at, channel);
  // Note 60 gives octave 4, semitone 0.
  cell.note = s3m::Note(note / 12 - 1, note % 12);
  cell.instrument = static_cast<uint8_t>(instrument);
  cell.volume = VolumeFor(at, instrument, velocity);
  // Without a command, one already in the cell stays.
  if (command != 0) {
    cell.command = s3m::Command(command);
    cell.info = info;
  }
}

void Score::Command(int at, int channel, char command, uint8_t info) {
  s3m::Cell& cell = CellAt(at, channel);
  cell.command = s3m::Command(command);
  cell.info = info;
}

void Score::Volume(int at, int channel, int instrument, double velocity) {
  CellAt(at, channel).volume = VolumeFor(at, instrument, velocity);
}

void Score::Sustain(int from, int to, int channel, int instrument, double velocity) {
  for (int at = from; at < to; ++at) Volume(at, channel, instrument, velocity);
}

// The cell's volume and command are left as they were.
void Score::Cut(int at, int channel) {
  s3m::Cell& cell = CellAt(at, channel);
  cell.note = s3m::kNoteOff;
  cell.instrument = 0;
}

void Score::Rest(int at, int channel) { CellAt(at, channel) = s3m::Cell{}; }

bool Score::Busy(int at, int channel) const {
  at = Wrapped(at);
  const s3m::Cell& cell =
      module_.patterns.at(static_cast<size_t>(at / kRows)).rows.at(at % kRows).at(channel);
  // A cell holding only a volume counts as free; a note-off counts as busy.
  return cell.note != s3m::kNoNote || cell.command != 0;
}

void Score::Drums(int at, int channel, int instrument, const char* line, double scale) {
  const size_t length = std::strlen(line);
  for (size_t i = 0; i < length; ++i) {
    double velocity = 0.0;
    switch (line[i]) {
      case '.':
        velocity = 0.35;
        break;
      case 'o':
        velocity = 0.55;
        break;
      case 'x':
        velocity = 0.78;
        break;
      case 'X':
        velocity = 1.0;
        break;
      default:
        // Skips the Note call, so a gap in the line leaves the cell's contents alone.
        continue;
    }
    Note(at + static_cast<int>(i), channel, 60, instrument, velocity * scale);
  }
}

}  // namespace music
