// What the card driver sounds like and when SongPosition moves with it: the position changes when
// a tick's sound begins to be heard, the recording is the same on every run and not silent, our
// modules stay clear of clipping, the mixing settings the card holds are taken, and both drivers
// walk the song through the same positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/MixSettings.h"
#include "tests/platform/MusicTestRun.h"

namespace musictest {
namespace {

// The first frame index at which either side is not 0; -1 when all is silent.
int64_t FirstSoundingFrame(const std::vector<int16_t>& audio) {
  for (size_t i = 0; i < audio.size(); ++i) {
    if (audio[i] != 0) return static_cast<int64_t>(i / 2);
  }
  return -1;
}

int Peak(const std::vector<int16_t>& audio) {
  int peak = 0;
  for (const int16_t sample : audio) peak = std::max(peak, std::abs(int{sample}));
  return peak;
}

TEST(CardDriver, PositionMovesWhenTheTickIsHeardNotWhenItIsMixed) {
  // Silence up to row 8, then a note: the row reads 8 when that note begins to sound.
  for (const uint8_t speed : {1, 4}) {
    s3m::Module module = EmptyModule({0}, 1, speed);
    module.patterns[0].at(8, 0) = Note(4, 0);
    Script script;
    script.card = kCard;
    script.module = s3m::Write(module);
    script.listen_ns = kNsPerSecond;
    const Outcome outcome = PlayMusic(script);
    const int64_t frame = FirstSoundingFrame(outcome.audio);
    ASSERT_GE(frame, 0);
    const int64_t sound_ns = static_cast<int64_t>(outcome.audio_start_ns + FrameNs(frame));
    const int64_t row_ns = FirstSeenNs(outcome.seen, 0, 8);
    ASSERT_GE(row_ns, 0);
    EXPECT_LE(std::abs(sound_ns - row_ns), 1'000'000) << "speed " << int{speed};
  }
}

TEST(CardDriver, RecordingIsTheSameEachRunAndNotSilent) {
  s3m::Module module = EmptyModule({0}, 1, /*speed=*/3);
  for (int channel = 0; channel < 4; ++channel) {
    module.patterns[0].at(8 * channel, channel) = Note(4, 3 * channel, 32);
  }
  Script script;
  script.card = kCard;
  script.module = s3m::Write(module);
  script.listen_ns = 2 * kNsPerSecond;
  const Outcome first = PlayMusic(script);
  const Outcome second = PlayMusic(script);
  ASSERT_GE(first.audio.size(), 2u * 90000);
  EXPECT_EQ(first.audio, second.audio);
  EXPECT_GT(Peak(first.audio), 4000);
}

// The presentation's own modules, as the build made them, stay below -1 dBFS on the card with the
// settings it uses when the front end gives none.
TEST(CardDriver, GeneratedModulesPeakBelowMinusOneDbfs) {
  for (const char* name : {"quorvint.s3m", "dravok.s3m"}) {
    const std::filesystem::path path = std::filesystem::path(QUORVINT_DATA_DIR) / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " has not been built";
    std::ifstream in(path, std::ios::binary);
    Script script;
    script.card = kCard;
    script.module = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    script.listen_ns = 60 * kNsPerSecond;
    const Outcome outcome = PlayMusic(script);
    ASSERT_GE(outcome.audio.size(), 2u * 48000 * 59) << name;
    EXPECT_LT(Peak(outcome.audio), 29205) << name;  // -1 dBFS
    EXPECT_GT(Peak(outcome.audio), 3000) << name;
  }
}

TEST(CardDriver, TakesTheMixingSettingsTheCardHolds) {
  // One note on a channel panned hard left.
  s3m::Module module = EmptyModule({0}, 1);
  module.panning = {0, 15, 0, 15};
  module.patterns[0].at(0, 0) = Note(4, 0);
  constexpr uint16_t kUnset = machine::SoundCardConfig::kUnsetMixer;
  const auto play = [&](std::array<uint16_t, 3> mixer) {
    Script script;
    script.card = kCard;
    script.card->mixer = mixer;
    script.module = s3m::Write(module);
    script.listen_ns = kNsPerSecond / 2;
    return PlayMusic(script).audio;
  };
  const auto sides_differ = [](const std::vector<int16_t>& audio) {
    for (size_t i = 0; i + 1 < audio.size(); i += 2) {
      if (audio[i] != audio[i + 1]) return true;
    }
    return false;
  };
  const std::vector<int16_t> usual = play({kUnset, kUnset, kUnset});
  const std::vector<int16_t> mono = play({100, 0, 1});
  const std::vector<int16_t> quiet = play({50, kUnset, kUnset});
  EXPECT_TRUE(sides_differ(usual));
  EXPECT_FALSE(sides_differ(mono));
  EXPECT_GT(Peak(mono), 0);
  EXPECT_NEAR(Peak(quiet) * 2, Peak(usual), Peak(usual) / 20);
  EXPECT_TRUE(sides_differ(quiet)) << "the separation left unset keeps its default";
  // Unset settings are the table's defaults, and a value beyond a setting's limits is ignored.
  const std::array<int, kMixSettingCount> defaults = DefaultMix();
  EXPECT_EQ(play({static_cast<uint16_t>(defaults[kMixVolume]),
                  static_cast<uint16_t>(defaults[kMixSeparation]),
                  static_cast<uint16_t>(defaults[kMixInterpolation])}),
            usual);
  EXPECT_EQ(play({101, 101, 3}), usual);
}

// A module of one long note of a loud sine (64 samples a period, C-5: some 260 Hz) from row
// `row` on, whose steps from frame to frame are small next to its level: a cut to silence would
// stand out.
std::vector<uint8_t> SineSong(int semitone, int row) {
  s3m::Module module = EmptyModule({0}, 1);
  s3m::Sample& sine = module.samples[0];
  sine.data.resize(64);
  for (int i = 0; i < 64; ++i) sine.data[i] = static_cast<int16_t>(30000 * std::sin(i * M_PI / 32));
  sine.loop_end = 64;
  module.patterns[0].at(row, 0) = Note(5, semitone);
  return s3m::Write(module);
}

// The largest step from one frame to the next on either side among frames [from, to).
int LargestStep(const std::vector<int16_t>& audio, size_t from, size_t to) {
  int largest = 0;
  for (size_t f = std::max<size_t>(from, 1); f < to && 2 * f + 1 < audio.size(); ++f) {
    for (size_t side = 0; side < 2; ++side) {
      largest = std::max(largest, std::abs(audio[2 * f + side] - audio[2 * (f - 1) + side]));
    }
  }
  return largest;
}

// The stop at a key and the switch to the finale's module (whose note comes 80 ms later): the
// sound falls to silence over 5 ms, with no step larger than the music's own in the 100 ms before.
TEST(CardDriver, StopAndModuleSwitchFadeInsteadOfClicking) {
  Script script;
  script.card = kCard;
  script.module = SineSong(0, 0);
  script.next_module = SineSong(7, 4);
  script.listen_ns = 4 * kNsPerSecond / 10;
  const Outcome outcome = PlayMusic(script);
  for (const machine::TimeNs stop_ns : {outcome.switched_ns, outcome.stopped_ns}) {
    const size_t stop = (stop_ns - outcome.audio_start_ns) * machine::kAudioRate / kNsPerSecond;
    ASSERT_LT(2 * stop, outcome.audio.size());
    const int music = LargestStep(outcome.audio, stop - 4800, stop);
    const std::vector<int16_t> before(outcome.audio.begin() + 2 * (stop - 4800),
                                      outcome.audio.begin() + 2 * stop);
    EXPECT_GT(Peak(before), 4 * music) << "a cut near the peak would be a click";
    EXPECT_LE(LargestStep(outcome.audio, stop, stop + 480), music) << "stop at frame " << stop;
    const size_t frames = outcome.audio.size() / 2;
    EXPECT_EQ(Peak(std::vector<int16_t>(outcome.audio.begin() + 2 * std::min(frames, stop + 245),
                                        outcome.audio.begin() + 2 * std::min(frames, stop + 480))),
              0)
        << "silent 5 ms after the stop at frame " << stop;
  }
  // After the last stop the sink still gets the whole ramp, and it ends in silence.
  const size_t end =
      (outcome.stopped_ns - outcome.audio_start_ns) * machine::kAudioRate / kNsPerSecond;
  EXPECT_NEAR(static_cast<double>(outcome.audio.size() / 2), end + 240.0, 2.0);
  EXPECT_EQ(outcome.audio.back(), 0);
}

TEST(MusicDrivers, BothWalkTheSongThroughTheSamePositions) {
  // Breaks, a jump and a loop in one song, played on each driver.
  s3m::Module module = EmptyModule({0, 1, 2}, 3, /*speed=*/2);
  module.patterns[0].at(3, 0) = Command('C', 0x32);
  module.patterns[1].at(33, 1) = Command('S', 0xB0);
  module.patterns[1].at(35, 1) = Command('S', 0xB2);
  module.patterns[1].at(40, 2) = Command('B', 0);
  Script script;
  script.module = s3m::Write(module);
  script.listen_ns = 4 * kNsPerSecond;
  const auto silent = Positions(PlayMusic(script).seen);
  script.card = kCard;
  const auto card = Positions(PlayMusic(script).seen);
  const size_t common = std::min(silent.size(), card.size());
  ASSERT_GE(common, 100u);
  EXPECT_EQ(std::vector(silent.begin(), silent.begin() + common),
            std::vector(card.begin(), card.begin() + common));
}

}  // namespace
}  // namespace musictest
