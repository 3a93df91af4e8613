// How the music is mixed: the settings the listener may change, each with its name, its limits and
// its default, and the fixed ones. The defaults are what our modules are mixed for (their peaks
// stay below -1 dBFS at exactly these; a full-volume centred voice peaks at -12 dBFS, a hard-panned
// one at -7.4), so every player of the modules starts from this table: the
// command line offers each setting under its name, the card driver takes the values DOS's
// environment gives it (a value outside the limits keeps the default), and the music tools render
// with the defaults. Constants only, so the front end and the tools may include it.
#pragma once

#include <array>
#include <cstdint>

struct MixSetting {
  const char* name;            // as the command line names it
  int low, high;               // the values it takes
  int default_value;           // what the modules are mixed for
  const char* const* choices;  // names of the values low to high, or null for a plain number
};

// The settings by index; the card shows them in the same order.
enum : uint8_t { kMixVolume, kMixSeparation, kMixInterpolation, kMixSettingCount };

// The player's interpolation modes, numbered as libxmp numbers them (XMP_INTERP_*).
inline constexpr const char* kInterpolationNames[] = {"nearest", "linear", "spline"};

inline constexpr MixSetting kMixSettings[kMixSettingCount] = {
    {"volume", 0, 100, 100, nullptr},                 // percent of the player's full volume
    {"stereo-separation", 0, 100, 70, nullptr},       // percent
    {"interpolation", 0, 2, 2, kInterpolationNames},  // how instruments are resampled
};

constexpr int kMixRateHz = 617400 / 14;  // 16-bit stereo frames: the card's rate at 14 voices
constexpr int kMixAmplification = 1;     // the player's amplification, 0 to 3

constexpr std::array<int, kMixSettingCount> DefaultMix() {
  std::array<int, kMixSettingCount> values = {};
  for (int k = 0; k < kMixSettingCount; ++k) values[k] = kMixSettings[k].default_value;
  return values;
}
