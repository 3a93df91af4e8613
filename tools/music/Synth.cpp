// The deterministic maths and the small signal blocks behind the instrument recipes.
#include "tools/music/Synth.h"

#include <cmath>

namespace music {

// Evaluates sine and exponential as series on a reduced argument and builds the pitch, decibel,
// filter and fade calculations on those two, so a change to either alters the generated samples.
// Noise, Filter and Smooth carry state between calls and advance one step per sample, so each
// signal needs its own object. The wave functions edit doubles in place; ToSample belongs at the
// end, as it sets the final peak and rounds to 16 bits.
double Sine(double turns) {
  double t = turns - std::floor(turns + 0.5);  // [-0.5, 0.5)
  // Folding at a quarter turn keeps the series argument small: 0.4 turns becomes 0.1, which has
  // the same sine.
  if (t > 0.25) t = 0.5 - t;
  if (t < -0.25) t = -0.5 - t;
  const double x = 2.0 * kPi * t;  // [-pi/2, pi/2]
  const double x2 = x * x;
  double term = x, sum = x;
  for (int i = 1; i <= 10; ++i) {
    term *= -x2 / ((2.0 * i) * (2.0 * i + 1.0));
    sum += term;
  }
  return sum;
}

double Exp(double x) {
  if (x < -700.0) return 0.0;
  constexpr double kLn2 = 0.69314718055994530942;
  // Splitting x into k ln 2 + r leaves the series a small r, and ldexp applies 2^k: x = 1 gives k
  // = 1 and r of about 0.307.
  const double k = std::floor(x / kLn2 + 0.5);
  const double r = x - k * kLn2;  // |r| <= 0.35
  double term = 1.0, sum = 1.0;
  for (int i = 1; i <= 18; ++i) {
    term *= r / i;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

double Pow2(double x) { return Exp(x * 0.69314718055994530942); }

double NoteHz(double note) { return 440.0 * Pow2((note - 69.0) / 12.0); }

double DbGain(double db) { return Pow2(db * 0.16609640474436813); }  // log2(10) / 20

// Xorshift never reaches 0 from a nonzero state, and 0 would repeat forever; hence the
// constructor's substitute seed.
double Noise::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

Filter::Out Filter::Step(double input, double cutoff_hz, double rate_hz, double resonance) {
  // Two passes of half the rate keep the form stable up to a sixth of the rate.
  const double f = 2.0 * Sine(cutoff_hz / (4.0 * rate_hz));
  const double damping = 2.0 * (1.0 - resonance);
  double high = 0.0;
  for (int pass = 0; pass < 2; ++pass) {
    // The order matters: high needs the new low, and band the new high. The input is held over
    // both passes.
    low_ += f * band_;
    high = input - low_ - damping * band_;
    band_ += f * high;
  }
  return {low_, band_, high};
}

Smooth::Smooth(double cutoff_hz, double rate_hz)
    : a_(1.0 - Exp(-2.0 * kPi * cutoff_hz / rate_hz)) {}

double Smooth::Step(double input) {
  y_ += a_ * (input - y_);
  return y_;
}

uint32_t PitchedRate() { return static_cast<uint32_t>(std::floor(kPeriod * NoteHz(60.0) + 0.5)); }

void Fade(Wave& wave, int in, int out) {
  const int length = static_cast<int>(wave.size());
  for (int n = 0; n < in && n < length; ++n) {
    // The sine runs from 1 towards -1, so the gain starts at 0 and is 0.5 at n = in / 2. A zero
    // length skips the loop and its division.
    wave[n] *= 0.5 - 0.5 * Sine(0.25 + 0.5 * n / in);
  }
  for (int n = 0; n < out && n < length; ++n) {
    wave[length - 1 - n] *= 0.5 - 0.5 * Sine(0.25 + 0.5 * n / out);
  }
}

void Saturate(Wave& wave, double drive) {
  double peak = 0.0;
  for (double value : wave) peak = std::fmax(peak, std::fabs(value));
  if (peak == 0.0) return;
  for (double& value : wave) {
    const double x = value / peak;
    // With drive 1, 0.5 becomes 0.667 while 1 stays 1.
    value = x * (1.0 + drive) / (1.0 + drive * std::fabs(x));
  }
}

void RemoveDc(Wave& wave, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += wave[i];
  const double mean = sum / static_cast<double>(end - begin);
  // The mean comes from the given range, which must not be empty, but is subtracted everywhere so
  // that no step appears at the range's edges.
  for (double& value : wave) value -= mean;
}

s3m::Sample ToSample(const std::string& name, const Wave& wave, uint32_t c2spd, uint8_t volume) {
  double peak = 0.0;
  for (double value : wave) peak = std::fmax(peak, std::fabs(value));
  // A silent wave gets scale 0, which avoids dividing by zero.
  const double scale = peak > 0.0 ? 0.97 * 32767.0 / peak : 0.0;
  s3m::Sample sample;
  sample.name = name;
  sample.c2spd = c2spd;
  sample.volume = volume;
  sample.data.reserve(wave.size());
  for (double value : wave) {
    sample.data.push_back(static_cast<int16_t>(std::floor(value * scale + 0.5)));
  }
  return sample;
}

double LoopRms(const s3m::Sample& sample) {
  const size_t begin = sample.loop ? sample.loop_begin : 0;
  const size_t end = sample.loop ? sample.loop_end : sample.data.size();
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(sample.data[i]) * sample.data[i];
  return std::sqrt(sum / static_cast<double>(end - begin)) / 32768.0;
}

s3m::Sample ToLoopedSample(const std::string& name, const Wave& wave, uint32_t c2spd,
                           uint8_t volume, uint32_t loop_begin, uint32_t loop_end) {
  s3m::Sample sample = ToSample(name, wave, c2spd, volume);
  sample.loop = true;
  sample.loop_begin = loop_begin;
  sample.loop_end = loop_end;
  return sample;
}

}  // namespace music
