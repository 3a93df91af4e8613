// Laying melodic lines and arpeggios into a Score.
#include "tools/music/Phrases.h"

namespace music {
namespace {

void Line(Score& score, int at, const Phrase& phrase, int channel, int instrument, double velocity,
          int transpose, uint8_t vibrato) {
  for (size_t i = 0; i < phrase.size(); ++i) {
    const Tone& tone = phrase[i];
    const int start = at + tone.row;
    score.Note(start, channel, tone.note + transpose, instrument, velocity);
    // The first three rows sound plain: a 6-row tone gets the command on its rows 3, 4 and 5.
    if (vibrato != 0 && tone.rows >= 6) {
      for (int r = 3; r < tone.rows; ++r) score.Command(start + r, channel, 'H', vibrato);
    }
    const int end = start + tone.rows;
    // A next note at or before the end takes over the channel, so no cut is needed. Tones at 12
    // and 44, 16 rows long, are cut at 28 and 60.
    const bool joined = i + 1 < phrase.size() && at + phrase[i + 1].row <= end;
    if (!joined && !score.Busy(end, channel)) score.Cut(end, channel);
  }
}

}  // namespace

void Play(Score& score, int at, const Phrase& phrase, const Voice& voice) {
  Line(score, at, phrase, voice.channel, voice.instrument, voice.velocity, voice.transpose,
       voice.vibrato);
  if (voice.echo_channel >= 0) {
    // The echo passes 0 for vibrato, so its long notes stay straight.
    Line(score, at + voice.echo_rows, phrase, voice.echo_channel, voice.instrument,
         voice.velocity * voice.echo_velocity, voice.transpose, 0);
  }
}

// `steps` and `chord.tones` must not be empty, since both sizes are divisors here.
void Arpeggio(Score& score, int at, int rows, const Chord& chord, const std::vector<int>& steps,
              const Voice& voice, int every) {
  const int count = static_cast<int>(chord.tones.size());
  for (int r = 0, i = 0; r < rows; r += every, ++i) {
    // Steps advance per note, not per row: 16 rows with `every` 2 use eight steps. Indexes past
    // the chord climb octaves: with four tones, 5 is tone 1 raised by 12.
    const int index = steps[static_cast<size_t>(i) % steps.size()];
    const int note =
        chord.tones[static_cast<size_t>(index % count)] + 12 * (index / count) + voice.transpose;
    // Lighter on the off-sixteenths, so the line has a pulse.
    const double accent = (r % 4 == 0) ? 1.0 : (r % 2 == 0 ? 0.8 : 0.65);
    score.Note(at + r, voice.channel, note, voice.instrument, voice.velocity * accent);
    if (voice.echo_channel >= 0) {
      // Echoes can land past `rows`: one 3 rows after row 14 falls on row 1 of the next 16.
      score.Note(at + r + voice.echo_rows, voice.echo_channel, note, voice.instrument,
                 voice.velocity * accent * voice.echo_velocity);
    }
  }
}

}  // namespace music
