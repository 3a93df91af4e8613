// The instrument recipes of both modules. Each returns a finished 16-bit sample: drums as
// one-shots at 44.1 kHz, pitched instruments tuned so that the format's C-4 sounds at 261.6 Hz,
// with their envelopes baked in and, where a note is held, a loop over whole periods.
#pragma once

#include "tools/s3m/S3mWriter.h"

namespace music {

// Drums and effects.
s3m::Sample Kick();
s3m::Sample SoftKick();
s3m::Sample Snare();
s3m::Sample Clap();
s3m::Sample ClosedHat();
s3m::Sample OpenHat();
s3m::Sample Shaker();
s3m::Sample Crash();
s3m::Sample Riser();
s3m::Sample Zap();  // the tunnel's turn: a falling whistle in a swept burst of noise

// Pitched instruments; the comment names the range each is voiced for.
s3m::Sample Bass();     // A1 to A2, a plucked resonant saw that settles into a round sustain
s3m::Sample SubBass();  // A1 to A2, a soft sine-like bass for the finale
// The pads come in pairs for the two sides of the stereo field: the same tone with other
// detuning, so the sides beat differently and the chord sounds wide.
s3m::Sample Pad();           // G3 to G4, five detuned saws with a slow swell
s3m::Sample PadOther();      // Pad's partner
s3m::Sample WarmPad();       // G3 to G4, a darker, slower pad for the finale
s3m::Sample WarmPadOther();  // WarmPad's partner
s3m::Sample Lead();          // A4 to C6, two detuned pulse waves
s3m::Sample Flute();         // A4 to C6, a soft breathy tone for the finale's melody
s3m::Sample Pluck();         // C4 to C6, a short bright pluck for arpeggios
s3m::Sample Stab();          // C4 to G4, root, fifth and octave in one short stab
s3m::Sample Bell();          // C5 to C6, struck partials
s3m::Sample Piano();         // C3 to C5, an electric-piano tone
s3m::Sample Glass();         // C5 to C7, bright struck glass for the finale's opening

}  // namespace music
