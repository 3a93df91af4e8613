// What the card driver sounds like and when SongPosition moves with it: the position changes when
// a tick's sound begins to be heard, the recording is the same on every run and not silent, our
// modules stay clear of clipping, the mixing settings the card holds are taken, and both drivers
// walk the song through the same positions.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/MixSettings.h"
#include "platform/MusicPlayer.h"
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

// A break on row 2 to "row 70" lands on the last row, 63, of the next pattern, and a note there
// sounds as the position shows it, three rows after the start; the player alone would go to row 0.
TEST(CardDriver, PatternBreakPastTheLastRowSoundsItsLastRow) {
  s3m::Module module = EmptyModule({0, 1}, 2, /*speed=*/1);
  module.patterns[0].at(2, 1) = Command('C', 0x70);
  module.patterns[1].at(63, 0) = Note(4, 0);
  Script script;
  script.card = kCard;
  script.module = s3m::Write(module);
  script.listen_ns = kNsPerSecond / 2;
  const Outcome outcome = PlayMusic(script);
  const std::vector<std::pair<int, int>> positions = Positions(outcome.seen);
  ASSERT_GE(positions.size(), 5u);
  EXPECT_EQ(std::vector(positions.begin(), positions.begin() + 5),
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 63}, {0, 0}}));
  const int64_t frame = FirstSoundingFrame(outcome.audio);
  ASSERT_GE(frame, 0);
  const int64_t sound_ns = static_cast<int64_t>(outcome.audio_start_ns + FrameNs(frame));
  EXPECT_LE(std::abs(sound_ns - FirstSeenNs(outcome.seen, 1, 63)), 1'000'000);
  EXPECT_LT(sound_ns - static_cast<int64_t>(outcome.started_ns), 4 * 20'000'000);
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
  ASSERT_GE(first.audio.size(), 2u * 2 * (kMixRateHz - 1000));
  EXPECT_EQ(first.audio, second.audio);
  EXPECT_GT(Peak(first.audio), 4000);
}

// The rings filled by DMA on an 16-bit channel and on an 8-bit one sound sample for sample as
// the ports filling them byte by byte (a card whose ULTRASND names channel 4, the cascade, which
// the driver cannot use), across the rings' end; only the port path selects the memory address
// register for the samples.
TEST(CardDriver, DmaUploadSoundsAsThePortsDo) {
  s3m::Module module = EmptyModule({0}, 1, /*speed=*/3);
  for (int channel = 0; channel < 4; ++channel) {
    module.patterns[0].at(8 * channel, channel) = Note(4, 3 * channel, 32);
  }
  struct Case {
    uint8_t channel;
    bool by_dma;
  };
  const Case cases[] = {{5, true}, {1, true}, {3, true}, {7, true}, {4, false}};
  std::vector<int16_t> by_ports;
  std::vector<std::vector<int16_t>> by_dma;
  for (const Case& c : cases) {
    Script script;
    script.card = kCard;
    script.card->dma_channel = c.channel;
    script.module = s3m::Write(module);
    script.listen_ns = 2 * kNsPerSecond;  // past the rings' 65536 frames
    const Outcome outcome = PlayMusic(script);
    const auto selects = std::count(outcome.calls.begin(), outcome.calls.end(), "out 343 43");
    if (c.by_dma) {
      EXPECT_LE(selects, 2) << "channel " << int{c.channel} << ": the presence check alone";
      by_dma.push_back(outcome.audio);
    } else {
      EXPECT_GT(selects, 100) << "the ports write every tick";
      by_ports = outcome.audio;
    }
  }
  ASSERT_GE(by_ports.size(), 2u * 70000);
  EXPECT_GT(Peak(by_ports), 4000);
  for (size_t k = 0; k < by_dma.size(); ++k) {
    EXPECT_TRUE(by_dma[k] == by_ports) << "channel " << int{cases[k].channel};
  }
}

// What the player alone makes of `bytes` at the card's default mixing, in ticks as long as the
// card driver asks for: each the frames of its tick's timer steps, from the tempo of the tick
// before.
std::vector<int16_t> PlayerMix(const std::vector<uint8_t>& bytes, int ticks) {
  std::vector<int16_t> audio;
  xmp_context player = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(player, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_start_player(player, kMixRateHz, 0);
  const std::array<int, kMixSettingCount> mix = DefaultMix();
  xmp_set_player(player, XMP_PLAYER_INTERP, mix[kMixInterpolation]);
  xmp_set_player(player, XMP_PLAYER_MIX, mix[kMixSeparation]);
  xmp_set_player(player, XMP_PLAYER_VOLUME, mix[kMixVolume]);
  xmp_set_player(player, XMP_PLAYER_AMP, kMixAmplification);
  xmp_frame_info info;
  xmp_get_frame_info(player, &info);
  int bpm = info.bpm;
  uint64_t steps = 0;
  for (int k = 0; k < ticks; ++k) {
    steps += 15625 / (2 * bpm);
    const int64_t wanted = static_cast<int64_t>(steps * 1764 / 125 - audio.size() / 2);
    xmp_set_tempo_factor(player, (static_cast<double>(wanted) + 0.5) * bpm / (kMixRateHz * 2.5));
    xmp_play_frame(player);
    xmp_get_frame_info(player, &info);
    const int16_t* samples = static_cast<const int16_t*>(info.buffer);
    audio.insert(audio.end(), samples, samples + info.buffer_size / 2);
    bpm = info.bpm;
  }
  xmp_end_player(player);
  xmp_release_module(player);
  xmp_free_context(player);
  return audio;
}

// The card's audio from where its first tick begins, lined up with `player` by their first sound.
std::vector<int16_t> LinedUp(const std::vector<int16_t>& card, const std::vector<int16_t>& player) {
  const int64_t shift = FirstSoundingFrame(card) - FirstSoundingFrame(player);
  EXPECT_GE(shift, 0);
  EXPECT_LE(shift, 2) << "the card starts its first tick within a frame or two of its start";
  return std::vector<int16_t>(card.begin() + 2 * std::max<int64_t>(shift, 0), card.end());
}

size_t RailSamples(const std::vector<int16_t>& audio) {
  return static_cast<size_t>(std::count_if(audio.begin(), audio.end(), [](int16_t sample) {
    return sample == INT16_MAX || sample == INT16_MIN;
  }));
}

// Instrument 1 of `module` becomes a loud sine, 64 samples a period (C-5: some 260 Hz), whose steps
// from frame to frame are small next to its level.
void UseSine(s3m::Module& module) {
  s3m::Sample& sine = module.samples[0];
  sine.data.resize(64);
  for (int i = 0; i < 64; ++i) sine.data[i] = static_cast<int16_t>(30000 * std::sin(i * M_PI / 32));
  sine.loop_end = 64;
}

// The longest run of equal samples on the left side: a clipped wave stays at a rail for a while.
int LongestFlat(const std::vector<int16_t>& audio) {
  int longest = 0;
  for (size_t i = 2, run = 1; i < audio.size(); i += 2) {
    run = audio[i] == audio[i - 2] ? run + 1 : 1;
    longest = std::max(longest, static_cast<int>(run));
  }
  return longest;
}

// Eight channels start the sine together at full volume, more than three times what 16 bits
// hold, and stop at row 25; a quiet note follows at row 50.
std::vector<uint8_t> LoudChordSong() {
  s3m::Module module = EmptyModule({0}, 1, /*speed=*/1, /*tempo=*/125, /*channels=*/8);
  UseSine(module);
  for (int channel = 0; channel < 8; ++channel) {
    module.patterns[0].at(0, channel) = Note(5, 0);
    module.patterns[0].at(25, channel).note = s3m::kNoteOff;
  }
  module.patterns[0].at(50, 0) = Note(5, 0, 16);
  return s3m::Write(module);
}

// A module far too loud for 16 bits comes out held at -1 dBFS in its own shape, without a sample
// at the rails, and once the loud part is over and the limiter has let go, as the player made it.
TEST(CardDriver, FullScaleModuleIsLimitedNotClipped) {
  const std::vector<uint8_t> song = LoudChordSong();
  Script script;
  script.card = kCard;
  script.module = song;
  script.listen_ns = 64 * 19'840'000ull;
  const std::vector<int16_t> player = PlayerMix(song, 63);
  const std::vector<int16_t> card = LinedUp(PlayMusic(script).audio, player);
  ASSERT_GE(card.size(), player.size());
  const auto part = [](const std::vector<int16_t>& audio, int from_row, int to_row) {
    return std::vector<int16_t>(audio.begin() + from_row * 62 * 1764 / 125 * 2,
                                audio.begin() + to_row * 62 * 1764 / 125 * 2);
  };
  EXPECT_GT(RailSamples(part(player, 0, 25)), 10000u) << "the player alone clips";
  EXPECT_GT(LongestFlat(part(player, 1, 25)), 20);
  EXPECT_EQ(RailSamples(card), 0u);
  EXPECT_LE(LongestFlat(part(card, 1, 25)), 3) << "after its first rise the sine keeps round tops";
  EXPECT_LE(Peak(card), 29205);  // -1 dBFS
  EXPECT_GE(Peak(part(card, 0, 25)), 29000);
  EXPECT_GT(Peak(part(card, 50, 63)), 1000);
  EXPECT_EQ(part(card, 50, 63), part(player, 50, 63));
}

// The twin plays only when the player's mix touches a rail, catching up from where it stayed
// behind: the card hears every sample as from a twin that played each tick along with the player.
// Loud from the first tick; loud twice after quiet stretches, with the tempo changed in between;
// and loud only after a quiet stretch longer than the twin may stay behind.
TEST(CardDriver, TwinThatCatchesUpSoundsAsOneThatNeverStayedBehind) {
  const auto loud_chord = [](s3m::Module& module, int pattern, int row) {
    for (int channel = 0; channel < 8; ++channel) {
      module.patterns[pattern].at(row, channel) = Note(5, 0);
      module.patterns[pattern].at(row + 4, channel).note = s3m::kNoteOff;
    }
  };
  s3m::Module bursts = EmptyModule({0, 1}, 2, /*speed=*/3, /*tempo=*/125, /*channels=*/8);
  UseSine(bursts);
  bursts.patterns[0].at(0, 0) = Note(5, 0, 16);
  loud_chord(bursts, 0, 20);
  bursts.patterns[0].at(40, 1) = Command('T', 0x96);
  loud_chord(bursts, 1, 10);
  std::vector<uint8_t> quiet_orders(130, 0);  // 130 * 64 * 2 ticks, past the twin's longest lag
  quiet_orders.push_back(1);
  s3m::Module late = EmptyModule(quiet_orders, 2, /*speed=*/2, /*tempo=*/255, /*channels=*/8);
  UseSine(late);
  late.patterns[0].at(0, 0) = Note(5, 0, 8);
  loud_chord(late, 1, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> song;
    machine::TimeNs listen_ns;
  } cases[] = {
      {"from the first tick", LoudChordSong(), kNsPerSecond},
      {"twice after quiet", s3m::Write(bursts), 8 * kNsPerSecond},
      {"after the longest lag", s3m::Write(late), 164 * kNsPerSecond},
  };
  for (const auto& c : cases) {
    Script script;
    script.card = kCard;
    script.module = c.song;
    script.listen_ns = c.listen_ns;
    const std::vector<int16_t> lagging = PlayMusic(script).audio;
    TwinOnEveryTick = true;
    const std::vector<int16_t> along = PlayMusic(script).audio;
    TwinOnEveryTick = false;
    EXPECT_GE(Peak(along), 29000) << c.name << ": the limiter was at work";
    EXPECT_TRUE(lagging == along) << c.name;
  }
}

// A run told that nobody listens before some moment (a seek's run-up) is silent well before it
// and from that moment on sounds sample for sample as a run that was heard all along, also where
// the limiter is at work up to the moment: a loud eight-voice chord each second and a quarter,
// the moment in different places of its loop.
TEST(CardDriver, RunHeardOnlyFromAMomentSoundsFromItAsOneHeardAllAlong) {
  const struct {
    uint32_t quiet_until_ms;
    machine::TimeNs listen_ns;
  } cases[] = {
      {3000, 5 * kNsPerSecond},
      {3700, 6 * kNsPerSecond},
      {4450, 7 * kNsPerSecond},
      {9000, 11 * kNsPerSecond},
  };
  for (const auto& c : cases) {
    Script script;
    script.card = kCard;
    script.module = LoudChordSong();
    script.listen_ns = c.listen_ns;
    const Outcome heard = PlayMusic(script);
    script.card->quiet_until_ms = c.quiet_until_ms;
    const Outcome quiet = PlayMusic(script);
    ASSERT_EQ(heard.audio_start_ns, quiet.audio_start_ns) << c.quiet_until_ms;
    ASSERT_EQ(heard.audio.size(), quiet.audio.size()) << c.quiet_until_ms;
    const machine::TimeNs moment_ns = machine::TimeNs{c.quiet_until_ms} * 1'000'000;
    ASSERT_GT(moment_ns, heard.audio_start_ns + 2 * kNsPerSecond);
    const auto frame_at = [&](machine::TimeNs ns) {
      return static_cast<size_t>((ns - heard.audio_start_ns) * kMixRateHz / kNsPerSecond);
    };
    const size_t from = 2 * frame_at(moment_ns);
    const size_t quiet_end = 2 * frame_at(moment_ns - 2 * kNsPerSecond);
    ASSERT_LT(from, heard.audio.size()) << c.quiet_until_ms;
    const std::vector<int16_t> heard_before(heard.audio.begin(), heard.audio.begin() + quiet_end);
    const std::vector<int16_t> quiet_before(quiet.audio.begin(), quiet.audio.begin() + quiet_end);
    EXPECT_GE(Peak(heard_before), 29000) << c.quiet_until_ms << ": the limiter was at work";
    EXPECT_EQ(Peak(quiet_before), 0) << c.quiet_until_ms << ": the run-up was not quiet";
    EXPECT_TRUE(
        std::equal(heard.audio.begin() + from, heard.audio.end(), quiet.audio.begin() + from))
        << c.quiet_until_ms;
  }
}

// The presentation's own modules, as the build made them, stay below -1 dBFS on the card with the
// settings it uses when the front end gives none, where the output stage leaves every sample as
// the player made it.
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
    ASSERT_GE(outcome.audio.size(), 2u * kMixRateHz * 59) << name;
    EXPECT_LT(Peak(outcome.audio), 29205) << name;  // -1 dBFS
    EXPECT_GT(Peak(outcome.audio), 3000) << name;
    // The first 1000 ticks against the player alone.
    const std::vector<int16_t> player = PlayerMix(*script.module, 1000);
    const std::vector<int16_t> card = LinedUp(outcome.audio, player);
    ASSERT_GE(card.size(), player.size()) << name;
    EXPECT_TRUE(std::equal(player.begin(), player.end(), card.begin())) << name;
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

// A module of one long note of the sine from row `row` on: a cut to silence would stand out.
std::vector<uint8_t> SineSong(int semitone, int row) {
  s3m::Module module = EmptyModule({0}, 1);
  UseSine(module);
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
  constexpr size_t kTenthSecond = kMixRateHz / 10, kTenMs = kMixRateHz / 100;
  constexpr size_t kRamp = kMixRateHz / 200;  // the card's 5 ms ramp
  for (const machine::TimeNs stop_ns : {outcome.switched_ns, outcome.stopped_ns}) {
    const size_t stop = (stop_ns - outcome.audio_start_ns) * machine::kAudioRate / kNsPerSecond;
    ASSERT_LT(2 * stop, outcome.audio.size());
    const int music = LargestStep(outcome.audio, stop - kTenthSecond, stop);
    const std::vector<int16_t> before(outcome.audio.begin() + 2 * (stop - kTenthSecond),
                                      outcome.audio.begin() + 2 * stop);
    EXPECT_GT(Peak(before), 4 * music) << "a cut near the peak would be a click";
    EXPECT_LE(LargestStep(outcome.audio, stop, stop + kTenMs), music) << "stop at frame " << stop;
    const size_t frames = outcome.audio.size() / 2;
    EXPECT_EQ(
        Peak(std::vector<int16_t>(outcome.audio.begin() + 2 * std::min(frames, stop + kRamp + 5),
                                  outcome.audio.begin() + 2 * std::min(frames, stop + kTenMs))),
        0)
        << "silent 5 ms after the stop at frame " << stop;
  }
  // After the last stop the sink still gets the whole ramp, and it ends in silence.
  const size_t end =
      (outcome.stopped_ns - outcome.audio_start_ns) * machine::kAudioRate / kNsPerSecond;
  EXPECT_NEAR(static_cast<double>(outcome.audio.size() / 2), end + kRamp, 2.0);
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
