// Sound-building blocks for the instrument recipes. Everything is computed with +, -, *, / and
// sqrt on doubles, with our own sine and exponential, and with integer noise, so the samples come
// out bit for bit the same on every machine and with every maths library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/s3m/S3mWriter.h"

namespace music {

constexpr double kPi = 3.14159265358979323846;

// sin(2 pi turns) and e^x, exact to a few units in the last place over the ranges we use.
double Sine(double turns);
double Exp(double x);
// 2^x, and the frequency of a note numbered as keyboards number them (69 = A 440 Hz, 60 = the
// format's C-4).
double Pow2(double x);
double NoteHz(double note);
// The amplitude ratio of a level in decibels: 10^(db / 20).
double DbGain(double db);

// White noise in [-1, 1) from a 32-bit xorshift generator.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  double Next();

 private:
  uint32_t state_;
};

// A resonant two-pole filter (state-variable form), tuned per sample.
class Filter {
 public:
  struct Out {
    double low, band, high;
  };
  // cutoff_hz below rate_hz / 6; resonance 0 (none) to about 0.9.
  Out Step(double input, double cutoff_hz, double rate_hz, double resonance);

 private:
  double low_ = 0.0, band_ = 0.0;
};

// A one-pole low-pass: y += a (x - y), with a from the cutoff.
class Smooth {
 public:
  Smooth(double cutoff_hz, double rate_hz);
  double Step(double input);

 private:
  double a_;
  double y_ = 0.0;
};

using Wave = std::vector<double>;

// Pitched samples hold one period of the format's C-4 in kPeriod samples, so every harmonic of
// every oscillator repeats exactly and loops cut at whole periods join without a step.
constexpr int kPeriod = 128;
// The playback rate of C-4 for such samples: 128 x 261.63 Hz.
uint32_t PitchedRate();

// Sum of sines: harmonic k of a tone with `cycles` periods in `span` samples, at sample n, is
// Sine(k * cycles * n / span). `amplitude(k, n)` gives its weight; harmonics up to `harmonics`.
template <typename Amplitude>
Wave Additive(int length, int span, int cycles, int harmonics, Amplitude amplitude) {
  Wave wave(static_cast<size_t>(length), 0.0);
  for (int n = 0; n < length; ++n) {
    double sum = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
      const double a = amplitude(k, n);
      if (a == 0.0) continue;
      const int64_t phase = (static_cast<int64_t>(k) * cycles * n) % span;
      sum += a * Sine(static_cast<double>(phase) / span);
    }
    wave[static_cast<size_t>(n)] = sum;
  }
  return wave;
}

// Fades the first `in` samples up and the last `out` samples down (raised-cosine shape).
void Fade(Wave& wave, int in, int out);
// Scales the wave to a peak of 1, then bends it so that quiet parts gain (1 + drive) while the
// peaks stay: denser drums for the same peak.
void Saturate(Wave& wave, double drive);
// Removes the mean of [begin, end) from the whole wave.
void RemoveDc(Wave& wave, size_t begin, size_t end);

// The wave scaled so its largest magnitude is 0.97 of full scale, as a 16-bit sample.
s3m::Sample ToSample(const std::string& name, const Wave& wave, uint32_t c2spd, uint8_t volume);
// The RMS level of a finished sample over its loop (or the whole of a one-shot), of full scale.
double LoopRms(const s3m::Sample& sample);
s3m::Sample ToLoopedSample(const std::string& name, const Wave& wave, uint32_t c2spd,
                           uint8_t volume, uint32_t loop_begin, uint32_t loop_end);

}  // namespace music
