// The audio callback's rules without a device: hold until about 50 ms are buffered, silence and a
// counted underrun when the ring runs dry (then hold again), frames that do not fit counted as
// taken, the host's mute and volume applied to what plays, and the music's first picture held
// until its sound is heard. Also the ring's wrap-around. The rate control over long runs is in
// AudioRateTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "hosts/window/AudioOut.h"
#include "hosts/window/AudioRate.h"
#include "hosts/window/AudioRing.h"
#include "hosts/window/FrameSlot.h"

namespace {

std::vector<int16_t> Ramp(uint32_t frames, int16_t start) {
  std::vector<int16_t> samples(2 * size_t{frames});
  std::iota(samples.begin(), samples.end(), start);
  return samples;
}

TEST(AudioRing, WrapsAndRefusesWhenFull) {
  hosts::AudioRing ring(1000);  // rounded up to 1024
  EXPECT_EQ(ring.Capacity(), 1024u);
  std::vector<int16_t> out(2 * 1024);
  int16_t next = 0;
  int16_t expected = 0;
  for (int round = 0; round < 10; ++round) {  // 700 in, 700 out: the slots wrap
    const auto in = Ramp(700, next);
    ASSERT_EQ(ring.Push(in.data(), 700), 700u);
    next = static_cast<int16_t>(next + 1400);
    ASSERT_EQ(ring.Pop(out.data(), 1024), 700u);
    for (uint32_t i = 0; i < 1400; ++i) ASSERT_EQ(out[i], expected++) << round << " " << i;
  }
  const auto big = Ramp(1100, 0);
  EXPECT_EQ(ring.Push(big.data(), 1100), 1024u);
  EXPECT_EQ(ring.Available(), 1024u);
}

TEST(AudioFeed, HoldsUntilPrefilledThenCountsUnderruns) {
  hosts::AudioFeed feed(1u << 14);
  std::vector<int16_t> out(2 * 1024, 7);
  const auto block = Ramp(1000, 1);

  feed.Push(block.data(), 1000);
  feed.Fill(out.data(), 1024);  // 1000 buffered: not yet
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(feed.FramesTaken(), 0u);
  EXPECT_EQ(feed.Underruns(), 0u);

  feed.Push(block.data(), 1000);
  feed.Push(block.data(), 1000);  // 3000 >= 2205: plays
  feed.Fill(out.data(), 1024);
  // The ramp comes out as it went in once the converter has a few frames of it (its first
  // frames start from silence): frame 100 is left 201, right 202.
  EXPECT_NEAR(out[200], 201, 2);
  EXPECT_NEAR(out[201], 202, 2);
  // 1024 frames at a ratio within a frame of 1, and the converter's own few held.
  constexpr double kHeld = hosts::Resampler::kDelayFrames;
  EXPECT_NEAR(static_cast<double>(feed.FramesTaken()), 1024 + kHeld, 2);
  feed.Fill(out.data(), 1024);
  EXPECT_NEAR(static_cast<double>(feed.FramesTaken()), 2048 + kHeld, 3);
  feed.Fill(out.data(), 1024);  // about 930 left: they play, then silence, and one underrun
  EXPECT_EQ(feed.FramesTaken(), 3000u);
  EXPECT_EQ(feed.Underruns(), 1u);
  // What the converter still held when the ring ran dry is not heard: the last frame played is
  // the third ramp's frame 979 or so (left 1959); all after it is silence.
  const auto silent = std::find(out.begin(), out.end(), 0) - out.begin();
  EXPECT_NEAR(silent / 2.0, 3000 - 2048 - kHeld, 6);
  EXPECT_NEAR(out[silent - 2], 1959, 6);
  EXPECT_TRUE(std::all_of(out.begin() + silent, out.end(), [](int16_t s) { return s == 0; }));

  feed.Push(block.data(), 1000);  // holding again: one buffer of silence, no second underrun
  feed.Fill(out.data(), 1024);
  EXPECT_EQ(feed.FramesTaken(), 3000u);
  EXPECT_EQ(feed.Underruns(), 1u);
}

TEST(AudioFeed, MuteAndGainApplyToWhatPlays) {
  hosts::AudioFeed feed(1u << 14);
  const std::vector<int16_t> loud(2 * 3000, 1000);
  std::vector<int16_t> out(2 * 100);
  feed.Push(loud.data(), 3000);
  feed.Fill(out.data(), 100);  // past the converter's start from silence
  // Even steps in loudness: half as loud is 10 dB down (0.315), 70 % is 5.1 dB down (0.552).
  struct Case {
    bool muted;
    int gain;
    int16_t expected;
  };
  for (const Case c :
       {Case{false, 100, 1000}, Case{false, 50, 315}, Case{false, 70, 552}, Case{true, 50, 0},
        Case{false, 0, 0}, Case{false, 130, 1000}, Case{false, -5, 0}}) {
    feed.SetMuted(c.muted);
    feed.SetGain(c.gain);
    feed.Fill(out.data(), 100);
    EXPECT_NEAR(out[0], c.expected, 1) << c.muted << " " << c.gain;
    EXPECT_NEAR(out[199], c.expected, 1) << c.muted << " " << c.gain;
  }
}

TEST(AudioFeed, FramesThatDoNotFitCountAsTaken) {
  hosts::AudioFeed feed(4096);
  const auto block = Ramp(5000, 0);
  feed.Push(block.data(), 5000);
  EXPECT_EQ(feed.FramesDropped(), 5000u - 4096u);
  EXPECT_EQ(feed.FramesTaken(), 5000u - 4096u);
  std::vector<int16_t> out(2 * 4096);
  feed.Fill(out.data(), 4096);
  EXPECT_EQ(feed.FramesTaken(), 5000u);
}

}  // namespace

namespace {

// What is heard: the buffer filled at one callback plays from the next callback on, a frame each
// 1/44100 s; nothing is heard before the first buffer plays, and a pause holds the count.
TEST(AudioFeed, HeardFollowsTheBufferBeingPlayed) {
  hosts::AudioFeed feed(1u << 14);
  const std::vector<int16_t> loud(2 * 3000, 1000);
  feed.Push(loud.data(), 3000);  // enough to start, too little for a start to skip any
  std::vector<int16_t> out(2 * 1024);
  constexpr int64_t kMs = 1'000'000;
  feed.Fill(out.data(), 1024, 0);  // fills the first buffer; nothing plays yet
  EXPECT_EQ(feed.FramesHeard(10 * kMs), 0u);
  feed.Fill(out.data(), 1024, 21 * kMs);  // the first buffer plays from here
  EXPECT_EQ(feed.FramesHeard(21 * kMs), 0u);
  EXPECT_NEAR(static_cast<double>(feed.FramesHeard(31 * kMs)), 441, 12);
  EXPECT_NEAR(static_cast<double>(feed.FramesHeard(60 * kMs)), 1024, 24);  // no further
  feed.Push(loud.data(), 3000);
  feed.Fill(out.data(), 1024, 42 * kMs);
  EXPECT_NEAR(static_cast<double>(feed.FramesHeard(52 * kMs)), 1024 + 441, 24);
  // Heard runs behind taken by the buffer being filled and the converter's few frames.
  EXPECT_GT(feed.FramesTaken(), feed.FramesHeard(42 * kMs) + 1024);
  feed.SetPaused(true);
  feed.Fill(out.data(), 1024, 63 * kMs);
  const uint64_t at_pause = feed.FramesHeard(63 * kMs);
  feed.Fill(out.data(), 1024, 84 * kMs);
  EXPECT_EQ(feed.FramesHeard(100 * kMs), feed.FramesHeard(84 * kMs));
  EXPECT_GE(feed.FramesHeard(84 * kMs), at_pause);
}

}  // namespace

namespace {

constexpr int64_t kMs = 1'000'000;

// The music's first picture waits for its sound: the card starts 3.7 s into a run shown from 0,
// and the picture made 13 ms after the sound's first frame waits while the device's first buffer
// of it is filled and until 13 ms of it are heard; then pictures go as they come.
TEST(AudioFeed, TheMusicsFirstPictureWaitsUntilItsSoundIsHeard) {
  hosts::AudioFeed feed(1u << 14);
  const int64_t before = machine::HostSteadyNs();  // within the wait's limit of the first frame
  constexpr machine::TimeNs kSound = 3'700 * kMs, kPicture = kSound + 13 * kMs;
  feed.BeginStream(0);
  EXPECT_FALSE(feed.AwaitingSound(before, kPicture));  // no sound yet: the walk shows as it goes
  const std::vector<int16_t> loud(2 * 3000, 1000);
  feed.Push(loud.data(), 441, kSound);
  EXPECT_TRUE(feed.AwaitingSound(before, kPicture));
  std::vector<int16_t> out(2 * 1024);
  feed.Fill(out.data(), 1024, 0);  // holding for the prefill: silence
  feed.Push(loud.data(), 1764, kSound + 10 * kMs);
  feed.Fill(out.data(), 1024, 23 * kMs);  // its first buffer, heard from the next callback on
  EXPECT_TRUE(feed.AwaitingSound(40 * kMs, kPicture));
  feed.Fill(out.data(), 1024, 46 * kMs);
  EXPECT_TRUE(feed.AwaitingSound(46 * kMs, kPicture));
  EXPECT_TRUE(feed.AwaitingSound(58 * kMs, kPicture));
  EXPECT_FALSE(feed.AwaitingSound(60 * kMs, kPicture));  // 13 ms heard
  // A picture made as the sound began waits for its first frame only; a later one no more than a
  // refresh's worth.
  EXPECT_FALSE(feed.AwaitingSound(47 * kMs, kSound));
  EXPECT_TRUE(feed.AwaitingSound(59 * kMs, kSound + 200 * kMs));
  EXPECT_FALSE(feed.AwaitingSound(62 * kMs, kSound + 200 * kMs));
  // Paused, nothing waits (the sound is silent); nor once the wait's limit is over (a device
  // that stopped taking frames).
  feed.SetPaused(true);
  EXPECT_FALSE(feed.AwaitingSound(50 * kMs, kPicture));
  feed.SetPaused(false);
  EXPECT_FALSE(
      feed.AwaitingSound(machine::HostSteadyNs() + hosts::AudioFeed::kSoundWaitNs + kMs, kPicture));
}

// On a timeline like the window's: the card hands over 441 frames every 10 ms, the device asks
// for 1024 every 23.2 ms, the music begins 3.7 s into a run shown from 0 and the card's output
// starts anew 150 ms later (the finale's music; its first frame comes 3 us before where the
// last one's would have followed on). Each sound's first picture, made 13 ms into it, is held
// from the sound's first frame until 13 ms of that sound have been heard: the same time after
// each (the prefill and the device's buffer), and never before it is heard.
TEST(AudioFeed, EachSoundThatBeginsHoldsItsFirstPicture) {
  hosts::AudioFeed feed(1u << 14);
  feed.BeginStream(0);
  constexpr machine::TimeNs kMusic = 3'700 * kMs, kAnew = kMusic + 150 * kMs - 3'000;
  const std::vector<int16_t> chunk(2 * 441, 1000);
  std::vector<int16_t> out(2 * 1024);
  int64_t held_from[2] = {-1, -1}, held_to[2] = {-1, -1};
  uint64_t heard_at_release[2] = {0, 0};
  int64_t next_fill = 0;
  for (int64_t us = 0; us < 400'000; us += 100) {
    const int64_t now = us * 1000;
    if (us % 10'000 == 0) {
      const int64_t k = us / 10'000;
      feed.Push(chunk.data(), 441, k < 15 ? kMusic + k * 10 * kMs : kAnew + (k - 15) * 10 * kMs);
    }
    if (now >= next_fill) {
      feed.Fill(out.data(), 1024, now);
      next_fill += 1024 * 1'000'000'000ll / 44100;
    }
    for (int sound = 0; sound < 2; ++sound) {
      const machine::TimeNs picture = (sound == 0 ? kMusic : kAnew) + 13 * kMs;
      if (sound == 1 && us < 150'000) continue;  // not made yet
      const bool held = feed.AwaitingSound(now, picture);
      if (held && held_from[sound] < 0) held_from[sound] = us;
      if (!held && held_from[sound] >= 0 && held_to[sound] < 0) {
        held_to[sound] = us;
        heard_at_release[sound] = feed.FramesHeard(now);
      }
    }
  }
  EXPECT_EQ(held_from[0], 0);
  EXPECT_EQ(held_from[1], 150'000);
  for (int sound = 0; sound < 2; ++sound) {
    const uint64_t sound_from = sound == 0 ? 0 : 15 * 441;
    EXPECT_GE(heard_at_release[sound], sound_from + 573) << sound;
    EXPECT_LE(heard_at_release[sound], sound_from + 573 + 10) << sound;
    EXPECT_GE(held_to[sound] - held_from[sound], 13'000 + 50'000) << sound;  // the prefill at least
  }
  EXPECT_NEAR(held_to[1] - held_from[1], held_to[0] - held_from[0], 3'000);
}

// Sound there as the run is shown (a seek into the music) and sound without a time make nothing
// wait; a new stream starts over.
TEST(AudioFeed, SoundThatIsThereWhenTheRunIsShownMakesNothingWait) {
  hosts::AudioFeed feed(1u << 14);
  const int64_t before = machine::HostSteadyNs();
  const std::vector<int16_t> loud(2 * 441, 1000);
  constexpr machine::TimeNs kLive = 120'000 * kMs;
  struct Case {
    machine::TimeNs live, sound;
    bool waits;
  };
  for (const Case c : {Case{kLive, kLive - 8 * kMs, false}, Case{kLive, kLive + 10 * kMs, false},
                       Case{kLive, hosts::AudioFeed::kNoTime, false},
                       Case{kLive, kLive + 30 * kMs, true}, Case{0, 3'700 * kMs, true}}) {
    feed.BeginStream(c.live);
    feed.Push(loud.data(), 441, c.sound);
    EXPECT_EQ(feed.AwaitingSound(before, c.live + 50 * kMs), c.waits) << c.live << " " << c.sound;
    // Frames that follow on begin nothing.
    feed.Push(loud.data(), 441,
              c.sound == hosts::AudioFeed::kNoTime ? c.sound : c.sound + 10 * kMs);
    EXPECT_EQ(feed.AwaitingSound(before, c.live + 50 * kMs), c.waits) << c.live << " " << c.sound;
  }
}

}  // namespace

namespace {

// What the wait above is given: a still picture keeps the time of the refresh that first showed
// it, so the music's first picture does not wait longer for each refresh that repeats it.
TEST(FrameSlot, APictureKeepsTheTimeItWasFirstShown) {
  hosts::FrameSlot slot(nullptr);
  std::vector<uint8_t> screen(64000, 1), dac(768, 0);
  machine::Refresh refresh;
  refresh.mode = 0x13;
  refresh.screen = screen.data();
  refresh.dac = dac.data();
  EXPECT_EQ(slot.NewestTime(), 0);
  for (const machine::TimeNs t : {100, 200, 300}) {
    refresh.time_ns = t;
    slot.OnRefresh(refresh);
  }
  EXPECT_EQ(slot.NewestTime(), 100);
  screen[5] = 2;
  refresh.time_ns = 400;
  slot.OnRefresh(refresh);
  EXPECT_EQ(slot.NewestTime(), 400);
}

// A step while paused: its frames count as heard (and taken) at once; the callback, still
// paused, drops as many of the oldest frames waiting, so the ring holds as much as before and,
// resumed, plays on from just after them: the frames a run that played the step would play.
TEST(AudioFeed, AStepsFramesCountAsHeardAndTheOldestWaitingGoInstead) {
  hosts::AudioFeed feed(1u << 14);
  const auto first = Ramp(3000, 0);  // frame f is left 2f, right 2f + 1
  feed.Push(first.data(), 3000);
  std::vector<int16_t> out(2 * 1024);
  constexpr int64_t kMs = 1'000'000;
  feed.Fill(out.data(), 1024, 0);
  feed.SetPaused(true);
  feed.Fill(out.data(), 1024, 23 * kMs);  // the first buffer plays while this one is silent
  feed.Fill(out.data(), 1024, 46 * kMs);
  const uint64_t heard = feed.FramesHeard(46 * kMs);
  const uint64_t taken = feed.FramesTaken();
  const uint32_t waiting = feed.FramesBuffered();
  ASSERT_GT(waiting, 1300u);

  const auto step = Ramp(630, 6000);  // one refresh's frames, after the first 3000
  feed.PushStep(step.data(), 630);
  EXPECT_EQ(feed.FramesHeard(46 * kMs), heard + 630);
  EXPECT_EQ(feed.FramesTaken(), taken + 630);
  feed.Fill(out.data(), 1024, 69 * kMs);  // paused: drops the 630 oldest
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(feed.FramesBuffered(), waiting);
  EXPECT_EQ(feed.FramesHeard(69 * kMs), heard + 630);
  feed.Fill(out.data(), 1024, 92 * kMs);
  EXPECT_EQ(feed.FramesHeard(92 * kMs), heard + 630);
  EXPECT_EQ(feed.FramesTaken(), taken + 630);

  feed.SetPaused(false);
  feed.Fill(out.data(), 1024, 115 * kMs);
  // Past the converter's held frames (from before the pause), the ring's frames from `taken`
  // plus the step's 630 on.
  constexpr uint32_t kPast = 2 * hosts::Resampler::kDelayFrames;
  EXPECT_NEAR(out[2 * kPast],
              2.0 * static_cast<double>(taken + 630 + kPast) - 2 * hosts::Resampler::kDelayFrames,
              8);
}

}  // namespace
