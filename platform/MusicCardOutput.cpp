// The card driver's output stage: the samples each tick hands the card. The player mixes into 16
// bits at its usual gain, where a loud module's sum runs into the rails and clips. A second player
// (the quiet twin) plays the same module 18 dB lower: amplification 0 instead of 1, and a quarter
// of the volume. Where the usual mix sits at a rail, the twin's sample scaled back up gives the
// level the sum really reached. The result passes a limiter: one gain for both sides that drops at
// once so that no sample goes past kCeiling (-1 dBFS), holds while the level keeps coming near the
// ceiling (for 10 ms after it last did, longer than a period of the waves that carry it, so that
// their tops stay round) and then recovers over some 100 ms. While the gain is whole and the mix
// stays at or below the ceiling, the card gets the player's own samples untouched, as our modules
// do.
//
// The twin is needed only for a tick whose mix touches a rail, and most modules never do, so it
// plays only then: until such a tick it stays behind, keeping the tempo factor of each tick it has
// not played, and then catches up with the player. A tracker's voices move alike whatever its
// volume, and it mixes next to nothing at volume 0; only its first tick back at its volume starts
// from silence and differs from a run that was never muted. So the twin plays the ticks it catches
// up on at volume 0, all but the last two, and then those two at its volume: the tick the rail is
// in comes out as an unbroken run of the twin gives it. The twin falls at most kMostBehind ticks
// behind; past that it plays its oldest tick at volume 0, so a catch-up costs a bounded time.
#include <algorithm>
#include <cstdlib>

#include "platform/MixSettings.h"
#include "platform/MusicPlayer.h"

constexpr int32_t kCeiling = 29205;                 // -1 dBFS
constexpr int32_t kWholeGain = 1 << 16;             // the limiter's gain in 16.16 fixed point
constexpr int32_t kHoldLevel = kCeiling * 15 / 16;  // -0.56 dB below the ceiling
constexpr int32_t kHoldFrames = 480;      // the gain holds 10 ms after the level was that near,
constexpr int32_t kReleaseFrames = 4800;  // then closes 1/4800 of its gap a frame
constexpr int kTwinAmplification = 0;     // a factor 2 below the player's
constexpr int kTwinVolumeShare = 4;       // and a quarter of its volume
constexpr uint32_t kMostBehind = 16384;   // ticks: some 5.5 minutes at tempo 125
constexpr uint32_t kHeardBeforeRail = 2;  // ticks the twin plays at its volume up to a rail

bool TwinOnEveryTick = false;

static int TwinVolume = 0, PlayerVolume = 0;  // the volume settings of the two
static int32_t Gain = kWholeGain;
static int32_t HoldLeft = 0;  // frames the gain still holds
static xmp_frame_info TwinInfo;
static bool TwinTicked = false;     // the twin played its last tick and TwinInfo holds it
static bool TwinHeard = true;       // the twin's volume is its own, not 0
static double Behind[kMostBehind];  // the tempo factors of the ticks the twin has still to play,
static uint32_t BehindFirst = 0;    // from this one on
static uint32_t BehindCount = 0;

void StartOutputTwin(int volume, int separation, int interpolation) {
  Gain = kWholeGain;
  HoldLeft = 0;
  BehindFirst = 0;
  BehindCount = 0;
  TwinHeard = true;
  PlayerVolume = volume;
  TwinVolume = std::max(1, volume / kTwinVolumeShare);
  StartTracker(Twin, kMixRateHz);
  MixTracker(Twin, TwinVolume, separation, interpolation, kTwinAmplification);
}

// The level the player's mix reached: its own sample unless that is at a rail.
static int32_t TrueLevel(int16_t sample, const int16_t* twin, size_t at) {
  if ((sample != INT16_MAX && sample != INT16_MIN) || twin == nullptr) return sample;
  const int64_t scale = int64_t{2} * PlayerVolume;  // amplification 1 against 0, then the volumes
  return static_cast<int32_t>(twin[at] * scale / TwinVolume);
}

// Plays the oldest tick the twin is behind by, at its volume or at 0.
static void PlayTwinTick(bool heard) {
  if (heard != TwinHeard) xmp_set_player(Twin.context, XMP_PLAYER_VOLUME, heard ? TwinVolume : 0);
  TwinHeard = heard;
  TwinTicked = PlayTrackerTick(Twin, Behind[BehindFirst], TwinInfo);
  BehindFirst = (BehindFirst + 1) % kMostBehind;
  --BehindCount;
}

// Brings the twin up to the tick the player has just played.
static void CatchUpTwin() {
  while (BehindCount > kHeardBeforeRail) PlayTwinTick(false);
  while (BehindCount > 0) PlayTwinTick(true);
}

static bool TouchesRail(const int16_t* mix, size_t samples) {
  bool rail = false;
  for (size_t i = 0; i < samples; ++i) rail |= mix[i] == INT16_MAX || mix[i] == INT16_MIN;
  return rail;
}

// The largest magnitude among `samples`: the highest and the lowest sample of each of 16 lanes,
// block by block (a loop the compiler makes vector steps of), then the rest one by one.
static int32_t PeakOf(const int16_t* mix, size_t samples) {
  constexpr size_t kLanes = 16;
  int16_t high[kLanes] = {}, low[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= samples; i += kLanes) {
    for (size_t k = 0; k < kLanes; ++k) {
      const int16_t sample = mix[i + k];
      high[k] = sample > high[k] ? sample : high[k];
      low[k] = sample < low[k] ? sample : low[k];
    }
  }
  int32_t peak = 0;
  for (size_t k = 0; k < kLanes; ++k) peak = std::max(peak, std::max<int32_t>(high[k], -low[k]));
  for (; i < samples; ++i) peak = std::max(peak, std::abs(int32_t{mix[i]}));
  return peak;
}

const int16_t* ShapeTick(double tempo_factor, const xmp_frame_info& info, uint32_t frames,
                         int16_t* out) {
  const int16_t* mix = static_cast<const int16_t*>(info.buffer);
  const size_t samples = 2 * size_t{frames};
  if (Twin.playing) {
    if (BehindCount == kMostBehind) PlayTwinTick(false);
    Behind[(BehindFirst + BehindCount) % kMostBehind] = tempo_factor;
    ++BehindCount;
    if (TwinOnEveryTick) CatchUpTwin();
  }
  const int32_t peak = PeakOf(mix, samples);
  if (Gain == kWholeGain && peak <= kCeiling) return mix;
  const int16_t* twin = nullptr;
  if (Twin.playing && peak >= INT16_MAX && TouchesRail(mix, samples)) {
    CatchUpTwin();
    if (TwinTicked && TwinInfo.buffer_size == info.buffer_size) {
      twin = static_cast<const int16_t*>(TwinInfo.buffer);
    }
  }
  for (size_t i = 0; i < samples; i += 2) {
    const int32_t left = TrueLevel(mix[i], twin, i);
    const int32_t right = TrueLevel(mix[i + 1], twin, i + 1);
    const int32_t peak = std::max(std::abs(left), std::abs(right));
    const int64_t level = int64_t{peak} * Gain;  // what would come out, in 16.16
    if (level > int64_t{kCeiling} * kWholeGain) {
      Gain = static_cast<int32_t>(int64_t{kCeiling} * kWholeGain / peak);
      HoldLeft = kHoldFrames;
    } else if (Gain != kWholeGain && level >= int64_t{kHoldLevel} * kWholeGain) {
      HoldLeft = kHoldFrames;  // a level that still reaches near the ceiling keeps the gain
    }
    if (Gain == kWholeGain) {
      out[i] = mix[i];
      out[i + 1] = mix[i + 1];
    } else {
      out[i] = static_cast<int16_t>(int64_t{left} * Gain / kWholeGain);
      out[i + 1] = static_cast<int16_t>(int64_t{right} * Gain / kWholeGain);
      if (HoldLeft > 0) {
        --HoldLeft;
      } else {
        Gain += (kWholeGain - Gain + kReleaseFrames - 1) / kReleaseFrames;
      }
    }
  }
  return out;
}
