// How each instrument is made. Times are in seconds at the note the instrument is voiced for;
// playing higher shortens them, as a sampler does.
#include "tools/music/Instruments.h"

#include <cmath>

#include "tools/music/Synth.h"

namespace music {
namespace {

constexpr double kDrumRate = 44100.0;

// The rate at which a pitched sample plays when it sounds the note `note`.
double RateAt(double note) { return PitchedRate() * Pow2((note - 60.0) / 12.0); }

int Samples(double seconds, double rate) { return static_cast<int>(seconds * rate + 0.5); }

// Gain of a resonant two-pole low-pass at `ratio` = frequency / cutoff.
double LowPassGain(double ratio, double q) {
  const double a = 1.0 - ratio * ratio;
  const double b = ratio / q;
  return 1.0 / std::sqrt(a * a + b * b);
}

// A short attack from silence: rises over `samples`, in the shape of a quarter sine.
double Attack(int n, int samples) { return n >= samples ? 1.0 : Sine(0.25 * n / samples); }

// The end of a drum: its last `fade` seconds go smoothly to silence and its mean is taken out;
// it is kept to play at `rate`.
s3m::Sample Finished(const char* name, Wave& wave, double fade, double rate = kDrumRate) {
  Fade(wave, 0, Samples(fade, rate));
  RemoveDc(wave, 0, wave.size());
  return ToSample(name, wave, static_cast<uint32_t>(rate), 64);
}

// A struck, pitched sound of `seconds` voiced at `note`: harmonic k of one cycle in `span` samples
// has the weight level(k, t) at t seconds, after an attack of `attack` seconds; the last `fade`
// seconds go smoothly to silence.
template <typename Level>
s3m::Sample Struck(const char* name, double note, double seconds, int span, int harmonics,
                   double attack, double fade, Level level) {
  const double rate = RateAt(note);
  const int length = Samples(seconds, rate);
  const int rise = Samples(attack, rate);
  Wave wave = Additive(length, span, 1, harmonics,
                       [&](int k, int n) { return level(k, n / rate) * Attack(n, rise); });
  Fade(wave, 0, Samples(fade, rate));
  return ToSample(name, wave, PitchedRate(), 64);
}

// Eight square waves at unrelated frequencies: the metal of hats and cymbals.
double Metal(double t) {
  static const double kHz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0, 1043.0, 1388.0};
  double sum = 0.0;
  for (double hz : kHz) sum += Sine(hz * 2.1 * t) > 0.0 ? 1.0 : -1.0;
  return sum / 8.0;
}

// `fade` seconds at the end go smoothly to silence; a long cymbal is made at a lower `rate` so
// that its whole decay fits in a sample.
s3m::Sample Cymbal(const char* name, double seconds, double decay, double cutoff_hz, uint32_t seed,
                   double metal, double fade = 0.01, double rate = kDrumRate) {
  const int length = Samples(seconds, rate);
  Wave wave(length);
  Noise noise(seed);
  Filter high, air;
  for (int n = 0; n < length; ++n) {
    const double t = n / rate;
    const double source = (1.0 - metal) * noise.Next() + metal * Metal(t);
    const double h = high.Step(source, cutoff_hz, rate, 0.2).high;
    const double bright = air.Step(h, 6500.0, rate, 0.0).high;
    wave[n] = (0.6 * h + 0.4 * bright) * Exp(-t / decay) * Attack(n, 20);
  }
  return Finished(name, wave, fade, rate);
}

}  // namespace

s3m::Sample Kick() {
  const int length = Samples(0.42, kDrumRate);
  Wave wave(length);
  Noise noise(0x4B1C);
  Filter click;
  double phase = 0.0;
  for (int n = 0; n < length; ++n) {
    const double t = n / kDrumRate;
    const double hz = 46.0 + 110.0 * Exp(-t / 0.030) + 40.0 * Exp(-t / 0.006);
    phase += hz / kDrumRate;
    const double body = Sine(phase) * Exp(-t / 0.20) * (t < 0.25 ? 1.0 : Exp(-(t - 0.25) / 0.05));
    const double tick = click.Step(noise.Next(), 3000.0, kDrumRate, 0.3).band * Exp(-t / 0.004);
    const double x = 1.3 * body + 0.5 * tick;
    wave[n] = x / (1.0 + 0.25 * std::fabs(x)) * Attack(n, 8);
  }
  Saturate(wave, 1.2);
  Fade(wave, 0, Samples(0.03, kDrumRate));
  return ToSample("kick", wave, static_cast<uint32_t>(kDrumRate), 64);
}

s3m::Sample SoftKick() {
  const int length = Samples(0.5, kDrumRate);
  Wave wave(length);
  double phase = 0.0;
  for (int n = 0; n < length; ++n) {
    const double t = n / kDrumRate;
    const double hz = 44.0 + 60.0 * Exp(-t / 0.04);
    phase += hz / kDrumRate;
    wave[n] = Sine(phase) * Exp(-t / 0.22) * Attack(n, 60);
  }
  Fade(wave, 0, Samples(0.05, kDrumRate));
  return ToSample("soft kick", wave, static_cast<uint32_t>(kDrumRate), 64);
}

s3m::Sample Snare() {
  const int length = Samples(0.32, kDrumRate);
  Wave wave(length);
  Noise noise(0x5A4E);
  Filter body, sizzle;
  for (int n = 0; n < length; ++n) {
    const double t = n / kDrumRate;
    const double tone = (0.7 * Sine(185.0 * t) + 0.4 * Sine(330.0 * t)) * Exp(-t / 0.045);
    const double white = noise.Next();
    const double snap = body.Step(white, 1800.0, kDrumRate, 0.3).band * Exp(-t / 0.05);
    const double wires = sizzle.Step(white, 4500.0, kDrumRate, 0.1).high * Exp(-t / 0.11);
    wave[n] = (tone + 1.2 * snap + 0.8 * wires) * Attack(n, 10);
  }
  Saturate(wave, 1.5);
  return Finished("snare", wave, 0.04);
}

s3m::Sample Clap() {
  const int length = Samples(0.35, kDrumRate);
  Wave wave(length);
  Noise noise(0xC1A9);
  Filter band;
  for (int n = 0; n < length; ++n) {
    const double t = n / kDrumRate;
    // Three quick slaps, then the room.
    double env = Exp(-t / 0.09);
    for (double at : {0.0, 0.011, 0.022}) {
      if (t >= at) env += 1.2 * Exp(-(t - at) / 0.004);
    }
    wave[n] = band.Step(noise.Next(), 1300.0, kDrumRate, 0.45).band * env * Attack(n, 10);
  }
  Saturate(wave, 2.0);
  return Finished("clap", wave, 0.05);
}

s3m::Sample ClosedHat() { return Cymbal("closed hat", 0.1, 0.03, 7000.0, 0x4A7C, 0.45); }
s3m::Sample OpenHat() { return Cymbal("open hat", 0.5, 0.16, 6500.0, 0x09E7, 0.5); }
s3m::Sample Shaker() { return Cymbal("shaker", 0.12, 0.03, 5000.0, 0x5AC3, 0.0); }
s3m::Sample Crash() { return Cymbal("crash", 2.4, 0.55, 3500.0, 0xC7A5, 0.35, 0.8, 26000.0); }

s3m::Sample Riser() {
  // One bar of noise whose band climbs from 400 Hz to 7 kHz as it swells.
  constexpr double kRate = 32000.0;
  const double seconds = 16 * 6 * 0.02;
  const int length = Samples(seconds, kRate);
  Wave wave(length);
  Noise noise(0x815E);
  Filter band;
  for (int n = 0; n < length; ++n) {
    const double x = static_cast<double>(n) / length;
    const double cutoff = 400.0 * Pow2(4.1 * x);
    const double swell = x * x * (0.3 + 0.7 * x);
    wave[n] = band.Step(noise.Next(), cutoff, kRate, 0.6).band * swell;
  }
  return Finished("riser", wave, 0.008, kRate);
}

s3m::Sample Zap() {
  // A whistle falling from about 2 kHz and a burst of noise whose band falls with it, held for a
  // moment and then let go; dense, so it stands out of the beat, and without a low end of its own
  // so the kick and the bass keep the middle.
  const int length = Samples(0.32, kDrumRate);
  Wave wave(length);
  Noise noise(0x2A9F);
  Filter band, floor;
  double phase = 0.0;
  for (int n = 0; n < length; ++n) {
    const double t = n / kDrumRate;
    const double hz = 280.0 + 1700.0 * Exp(-t / 0.06);
    phase += hz / kDrumRate;
    double tone = 0.0;
    for (int k = 1; k <= 5; k += 2) tone += Sine(k * phase) / (k * k);
    const double hiss =
        band.Step(noise.Next(), 900.0 + 5000.0 * Exp(-t / 0.05), kDrumRate, 0.45).band;
    const double envelope = Attack(n, 40) * (t < 0.09 ? 1.0 : Exp(-(t - 0.09) / 0.07));
    wave[n] = floor.Step((tone + 1.4 * hiss) * envelope, 180.0, kDrumRate, 0.0).high;
  }
  Saturate(wave, 3.0);
  return Finished("zap", wave, 0.03);
}

s3m::Sample Bass() {
  const double note = 38.0, rate = RateAt(note), f0 = NoteHz(note);
  const int settle = Samples(0.45, rate) / kPeriod * kPeriod;
  const int loop = 16 * kPeriod;
  const int length = settle + loop;
  const int attack = Samples(0.002, rate);
  // The cutoff falls from bright to round and the level from its first push to the sustain, both
  // arriving exactly at the loop; over the loop the cutoff breathes a little, in step with it.
  const double fall = 0.07 * rate, sink = 0.12 * rate;
  auto cutoff = [&](int n) {
    if (n < settle) return 480.0 + 2600.0 * (Exp(-n / fall) - Exp(-settle / fall));
    return 480.0 + 60.0 * Sine(static_cast<double>(n - settle) / loop);
  };
  auto level = [&](int n) {
    return n < settle ? 0.7 + 0.3 * (Exp(-n / sink) - Exp(-settle / sink)) : 0.7;
  };
  Wave wave = Additive(length, kPeriod, 1, 60, [&](int k, int n) {
    const double saw = 1.0 / k;
    const double sub = k == 1 ? 0.5 : 0.0;
    return (saw + sub) * LowPassGain(k * f0 / cutoff(n), 1.8) * level(n) * Attack(n, attack);
  });
  RemoveDc(wave, settle, length);
  return ToLoopedSample("bass", wave, PitchedRate(), 64, settle, length);
}

s3m::Sample SubBass() {
  const double note = 38.0, rate = RateAt(note);
  const int settle = Samples(0.2, rate) / kPeriod * kPeriod;
  const int length = settle + 8 * kPeriod;
  const int attack = Samples(0.006, rate);
  Wave wave = Additive(length, kPeriod, 1, 4, [&](int k, int n) {
    static const double kWeights[] = {0.0, 1.0, 0.22, 0.08, 0.03};
    const double m = n < settle ? n : settle;
    const double bloom =
        k == 1 ? 1.0 : 0.6 + 0.4 * (Exp(-m / (0.05 * rate)) - Exp(-settle / (0.05 * rate)));
    return kWeights[k] * bloom * Attack(n, attack);
  });
  return ToLoopedSample("sub bass", wave, PitchedRate(), 64, settle, length);
}

namespace {

// Detuned saws over a loop of `cycles` periods: voice v runs cycles + detune[v] periods per loop,
// so every voice and every harmonic comes back to its phase at the loop's end.
Wave DetunedSaws(int attack_samples, int cycles, int harmonics, double brightness,
                 const std::vector<int>& detune, const std::vector<double>& weights,
                 double spread = 0.137) {
  const int span = cycles * kPeriod;
  const int length = attack_samples + span;
  Wave wave(static_cast<size_t>(length), 0.0);
  for (size_t v = 0; v < detune.size(); ++v) {
    const int voice_cycles = cycles + detune[v];
    const double phase_offset = spread * static_cast<double>(v * v + 1);
    for (int k = 1; k <= harmonics; ++k) {
      const double roll = 1.0 / (1.0 + (k / brightness) * (k / brightness));
      const double a = weights[v] * roll / k;
      for (int n = 0; n < length; ++n) {
        const int64_t phase = (static_cast<int64_t>(k) * voice_cycles * n) % span;
        wave[static_cast<size_t>(n)] +=
            a * Sine(static_cast<double>(phase) / span + phase_offset * k);
      }
    }
  }
  for (int n = 0; n < attack_samples; ++n) {
    const double x = static_cast<double>(n) / attack_samples;
    wave[static_cast<size_t>(n)] *= x * x * (3.0 - 2.0 * x);
  }
  return wave;
}

s3m::Sample PadFrom(const char* name, const std::vector<int>& detune, double spread) {
  const double rate = RateAt(60.0);
  const int attack = Samples(0.30, rate);
  Wave wave = DetunedSaws(attack, 250, 26, 7.0, detune, {1.0, 0.7, 0.7, 0.8, 0.8}, spread);
  RemoveDc(wave, attack, wave.size());
  return ToLoopedSample(name, wave, PitchedRate(), 64, attack, static_cast<uint32_t>(wave.size()));
}

s3m::Sample WarmPadFrom(const char* name, const std::vector<int>& detune, double spread) {
  const double rate = RateAt(60.0);
  const int attack = Samples(0.6, rate);
  Wave wave = DetunedSaws(attack, 300, 32, 10.0, detune, {1.0, 0.8, 0.8, 0.4}, spread);
  RemoveDc(wave, attack, wave.size());
  return ToLoopedSample(name, wave, PitchedRate(), 64, attack, static_cast<uint32_t>(wave.size()));
}

}  // namespace

s3m::Sample Pad() { return PadFrom("pad", {0, -2, 2, -1, 1}, 0.137); }
s3m::Sample PadOther() { return PadFrom("pad, other side", {0, 3, -1, 1, -3}, 0.291); }
s3m::Sample WarmPad() { return WarmPadFrom("warm pad", {0, -1, 1, 2}, 0.137); }
s3m::Sample WarmPadOther() { return WarmPadFrom("warm pad, other side", {0, 1, -2, -1}, 0.291); }

s3m::Sample Lead() {
  const double note = 76.0, rate = RateAt(note), f0 = NoteHz(note);
  const int cycles = 240, span = cycles * kPeriod;
  const int attack = Samples(0.06, rate) / kPeriod * kPeriod;
  const int length = attack + span;
  const int rise = Samples(0.004, rate);
  // Two pulse waves of 30 and 42 percent duty, one period a loop apart.
  Wave wave(static_cast<size_t>(length), 0.0);
  for (int voice = 0; voice < 2; ++voice) {
    const double duty = voice == 0 ? 0.30 : 0.42;
    const int voice_cycles = cycles + voice;
    for (int k = 1; k <= 20; ++k) {
      const double pulse = Sine(0.5 * k * duty) / k;
      for (int n = 0; n < length; ++n) {
        const double m = n < attack ? n : attack;
        const double cutoff =
            3200.0 + 4000.0 * (Exp(-m / (0.03 * rate)) - Exp(-attack / (0.03 * rate)));
        const double a = pulse * LowPassGain(k * f0 / cutoff, 1.1);
        const int64_t phase = (static_cast<int64_t>(k) * voice_cycles * n) % span;
        wave[static_cast<size_t>(n)] += a * Sine(static_cast<double>(phase) / span + 0.25 * k);
      }
    }
  }
  // A little saturation rounds the pulses' peaks, which stack with the beat's.
  Saturate(wave, 0.8);
  for (int n = 0; n < rise; ++n) wave[static_cast<size_t>(n)] *= Attack(n, rise);
  RemoveDc(wave, attack, length);
  return ToLoopedSample("lead", wave, PitchedRate(), 64, attack, length);
}

s3m::Sample Flute() {
  const double note = 76.0, rate = RateAt(note);
  const int settle = Samples(0.12, rate) / kPeriod * kPeriod;
  const int loop = 64 * kPeriod;
  const int length = settle + loop;
  // A gentle swell with a little breath on the onset, and a slow shimmer in the loop.
  Wave wave = Additive(length, kPeriod, 1, 10, [&](int k, int n) {
    static const double kWeights[] = {0.0,  1.0,  0.4,  0.25, 0.12, 0.08,
                                      0.05, 0.04, 0.03, 0.02, 0.015};
    const double breath = 0.03 * rate;
    const double onset =
        n < settle && k > 1 ? 1.0 + 0.8 * (Exp(-n / breath) - Exp(-settle / breath)) : 1.0;
    const double shimmer =
        n < settle ? 1.0 : 1.0 + 0.12 * (k - 1) * Sine(static_cast<double>(n - settle) / loop);
    return kWeights[k] * onset * shimmer;
  });
  const int rise = Samples(0.05, rate);
  for (int n = 0; n < rise; ++n) wave[static_cast<size_t>(n)] *= Attack(n, rise);
  Noise noise(0xF1E7);
  Filter breath;
  for (int n = 0; n < settle; ++n) {
    const double chiff = breath.Step(noise.Next(), 2500.0, rate, 0.5).band;
    const double fade = Exp(-n / (0.025 * rate)) - Exp(-settle / (0.025 * rate));
    wave[static_cast<size_t>(n)] += 0.25 * chiff * fade * Attack(n, 40);
  }
  RemoveDc(wave, settle, length);
  return ToLoopedSample("flute", wave, PitchedRate(), 64, settle, length);
}

s3m::Sample Pluck() {
  return Struck("pluck", 72.0, 0.55, kPeriod, 20, 0.0015, 0.05, [](int k, double t) {
    const double tone = (k % 2 == 1 ? 1.0 : 0.6) / k;
    return tone * Exp(-t * (4.0 + 1.1 * k));
  });
}

s3m::Sample Stab() {
  // Over two periods of the root: root 2, fifth 3, octave 4 cycles, each a saw.
  const double note = 64.0, f0 = NoteHz(note) / 2.0;
  return Struck("stab", note, 0.6, 2 * kPeriod, 100, 0.002, 0.08, [f0](int k, double t) {
    double a = 0.0;
    for (int voice : {2, 3, 4}) {
      if (k % voice == 0) a += (voice == 4 ? 0.6 : 1.0) * voice / static_cast<double>(k);
    }
    const double cutoff = 900.0 + 6000.0 * Exp(-t / 0.06);
    return a * LowPassGain(k * f0 / cutoff, 1.6) * Exp(-t / 0.22);
  });
}

s3m::Sample Bell() {
  constexpr double kRate = 22050.0;
  const double f0 = NoteHz(60.0);
  const int length = 63000;
  struct Partial {
    double ratio, level, decay;
  };
  static const Partial kPartials[] = {{1.0, 1.0, 1.1},  {2.0, 0.35, 0.7},  {2.76, 0.5, 0.45},
                                      {4.07, 0.2, 0.3}, {5.40, 0.25, 0.2}, {8.93, 0.1, 0.12}};
  Wave wave(length);
  for (int n = 0; n < length; ++n) {
    const double t = n / kRate;
    double sum = 0.0;
    for (const Partial& p : kPartials) {
      sum += p.level * Sine(p.ratio * f0 * t + 0.1 * p.ratio) * Exp(-t / (2.0 * p.decay));
    }
    wave[n] = sum * Attack(n, 12);
  }
  Fade(wave, 0, 2000);
  return ToSample("bell", wave, static_cast<uint32_t>(kRate), 64);
}

s3m::Sample Glass() {
  // Struck partials of a glass: bright and clear, the high ones ringing almost as long as the
  // low, generated at 44.1 kHz for the note it is voiced around so nothing aliases.
  constexpr double kRate = 44100.0;
  const double f0 = NoteHz(72.0);
  const int length = Samples(1.4, kRate);
  struct Partial {
    double ratio, level, decay;
  };
  static const Partial kPartials[] = {{1.0, 1.0, 0.7},  {2.0, 0.5, 0.5},  {3.0, 0.4, 0.4},
                                      {4.2, 0.5, 0.35}, {6.3, 0.4, 0.28}, {8.1, 0.3, 0.22},
                                      {11.4, 0.2, 0.16}};
  Wave wave(static_cast<size_t>(length));
  for (int n = 0; n < length; ++n) {
    const double t = n / kRate;
    double sum = 0.0;
    for (const Partial& p : kPartials) {
      sum += p.level * Sine(p.ratio * f0 * t + 0.13 * p.ratio) * Exp(-t / p.decay);
    }
    wave[static_cast<size_t>(n)] = sum * Attack(n, 30);
  }
  Fade(wave, 0, Samples(0.1, kRate));
  // Tuned so that the format's C-5 (note 72) plays it at its own pitch.
  return ToSample("glass", wave, static_cast<uint32_t>(kRate / 2.0), 64);
}

s3m::Sample Piano() {
  return Struck("piano", 60.0, 1.8, kPeriod, 16, 0.002, 0.2, [](int k, double t) {
    static const double kTone[] = {0.0,  1.0,  0.45, 0.3,  0.22, 0.14, 0.12, 0.1, 0.09,
                                   0.08, 0.07, 0.06, 0.05, 0.05, 0.04, 0.04, 0.03};
    const double bark = k >= 5 && k <= 12 ? 1.0 + 3.0 * Exp(-t / 0.015) : 1.0;
    return kTone[k] * bark * Exp(-t * (0.9 + 0.22 * k));
  });
}

}  // namespace music
