// The sound card on the virtual clock: its timer, the block queue and the heard-block interrupt,
// and the output clock of 48000 frames per second that feeds the audio sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/Api.h"
#include "tests/support/MachineRun.h"

namespace {

using machine::TimeNs;
using testsupport::MachineRun;

constexpr uint16_t kBase = 0x240;

void NoLoad() {}
TimeNs Now() { return MachineRun::Current()->machine().Now(); }

void WriteRegister(uint8_t reg, uint16_t value) {
  Out8(kBase + 3, reg);
  Out8(kBase + 4, static_cast<uint8_t>(value));
  Out8(kBase + 5, static_cast<uint8_t>(value >> 8));
}
uint16_t ReadRegister(uint8_t reg) {
  Out8(kBase + 3, reg);
  return static_cast<uint16_t>(In8(kBase + 4) | In8(kBase + 5) << 8);
}
void PollUntil(TimeNs t) {
  while (Now() < t) In8(0x3DA), In8(0x3DA);
}
// Output frame n of a card started at `start` falls due then.
TimeNs FrameTime(TimeNs start, uint64_t n) { return start + n * 1'000'000'000 / 48000; }

struct Fire {
  TimeNs at;
  uint8_t status;
  uint16_t tag;
};
std::vector<Fire> g_fires;
std::vector<TimeNs> g_times;
std::vector<uint16_t> g_values;

void CardInterrupt() {
  const uint8_t status = In8(kBase + 6);
  g_fires.push_back({Now(), status, ReadRegister(0x54)});
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

void InstallCard() {
  g_fires.clear();
  g_times.clear();
  g_values.clear();
  SetInterruptHandler(11, &CardInterrupt);
  Out8(0xA1, In8(0xA1) & ~0x08);
}

TEST(SoundCard, TimerFiresEveryPeriodOf320MicrosecondSteps) {
  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{};
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    InstallCard();
    PollUntil(1);
    g_times.push_back(Now());
    WriteRegister(0x45, 63);  // 20.16 ms
    while (g_fires.size() < 3) Halt();
    g_times.push_back(Now());
    WriteRegister(0x45, 10);  // restarts: 3.2 ms from now
    while (g_fires.size() < 5) Halt();
    WriteRegister(0x45, 0);
    g_values.push_back(In8(kBase + 6));  // cleared by the handler's read
    PollUntil(Now() + 100'000'000);
  }));
  const TimeNs t0 = g_times[0], t1 = g_times[1];
  ASSERT_EQ(g_fires.size(), 5u);
  EXPECT_EQ(g_fires[0].at, t0 + 63 * 320'000);
  EXPECT_EQ(g_fires[2].at, t0 + 3 * 63 * 320'000);
  EXPECT_EQ(t1, g_fires[2].at);
  EXPECT_EQ(g_fires[3].at, t1 + 3'200'000);
  EXPECT_EQ(g_fires[4].at, t1 + 6'400'000);
  for (const Fire& fire : g_fires) EXPECT_EQ(fire.status, 0x01);
  EXPECT_EQ(g_values, (std::vector<uint16_t>{0}));
}

std::vector<int16_t> Samples(size_t frames, int seed) {
  std::vector<int16_t> samples(2 * frames);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(seed * 1000 + i);
  return samples;
}

void Queue(uint32_t address, const std::vector<int16_t>& samples, uint16_t tag) {
  std::memcpy(LinearPointer(address), samples.data(), samples.size() * 2);
  WriteRegister(0x50, static_cast<uint16_t>(address));
  WriteRegister(0x51, static_cast<uint16_t>(address >> 16));
  WriteRegister(0x52, static_cast<uint16_t>(samples.size() / 2));
  WriteRegister(0x53, tag);
}

TEST(SoundCard, QueuedBlocksPlayInTurnAndInterruptWhenHeard) {
  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{};
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    InstallCard();
    WriteRegister(0x41, 1);  // the output clock starts now
    g_times.push_back(Now());
    PollUntil(1'000'000);
    g_times.push_back(Now());
    Queue(0x200000, Samples(480, 1), 7);  // in extended memory
    Queue(0x300000, Samples(240, 2), 8);
    g_values.push_back(ReadRegister(0x55));
    while (g_fires.size() < 2) Halt();
    g_values.push_back(ReadRegister(0x55));
    PollUntil(Now() + 10'000'000);
    g_values.push_back(ReadRegister(0x55));
  }));
  const TimeNs start = g_times[0];
  // Frames due when the blocks were queued were silence; the first block follows them.
  const uint64_t first = ((g_times[1] - start + 1) * 48000 - 1) / 1'000'000'000 + 1;
  ASSERT_EQ(g_fires.size(), 2u);
  EXPECT_EQ(g_fires[0].at, FrameTime(start, first));
  EXPECT_EQ(g_fires[0].status, 0x02);
  EXPECT_EQ(g_fires[0].tag, 7);
  EXPECT_EQ(g_fires[1].at, FrameTime(start, first + 480));
  EXPECT_EQ(g_fires[1].tag, 8);
  EXPECT_EQ(g_values, (std::vector<uint16_t>{720, 239, 0}));

  ASSERT_GT(run.AudioFrames(), first + 720 + 100);
  const std::vector<int16_t> expected_one = Samples(480, 1), expected_two = Samples(240, 2);
  const auto frames = [&](uint64_t from, uint64_t count) {
    return std::vector<int16_t>(run.audio.begin() + 2 * from,
                                run.audio.begin() + 2 * (from + count));
  };
  EXPECT_EQ(frames(0, first), std::vector<int16_t>(2 * first, 0));
  EXPECT_EQ(frames(first, 480), expected_one);
  EXPECT_EQ(frames(first + 480, 240), expected_two);
  EXPECT_EQ(frames(first + 720, 100), std::vector<int16_t>(200, 0));
}

TEST(SoundCard, SinkGets48000FramesPerSecondOfVirtualTime) {
  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{};
  run.keep_frames = false;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    PollUntil(5'000'000);
    g_times.assign(1, Now());
    WriteRegister(0x41, 1);
    PollUntil(Now() + 3'000'000'000);
  }));
  const TimeNs start = g_times[0], end = run.machine().Now();
  ASSERT_GT(end - start, 3'000'000'000u);
  EXPECT_EQ(run.AudioFrames(), ((end - start + 1) * 48000 - 1) / 1'000'000'000 + 1);
  EXPECT_GE(run.AudioFrames(), 3u * 48000 + 1);
  EXPECT_LE(run.AudioFrames(), 3u * 48000 + 48000 / 70 + 2);
  size_t next = 0;
  for (const MachineRun::AudioChunk& chunk : run.audio_chunks) {
    ASSERT_EQ(chunk.first_frame, next);
    ASSERT_EQ(chunk.time_ns, FrameTime(start, chunk.first_frame));
    ASSERT_LE(chunk.frame_count, 481u);  // handed over at least every 10 ms
    next += chunk.frame_count;
  }
}

// A sample as the card's 5 ms ramp scales its k-th frame: 1 - 3t^2 + 2t^3 of it, t = k / 240.
int Ramped(int sample, uint32_t k) {
  const int64_t t = k;
  return static_cast<int>(sample * (240 * 240 * 240 - 3 * 240 * t * t + 2 * t * t * t) /
                          (240 * 240 * 240));
}

// The frame of `audio` where `block` began to play.
size_t BlockStart(const std::vector<int16_t>& audio, const std::vector<int16_t>& block) {
  size_t frame = 0;
  while (2 * frame < audio.size() && audio[2 * frame] != block[0]) ++frame;
  return frame;
}

TEST(SoundCard, ResetStopsTimerAndQueueAndRampsTheOutputDown) {
  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{};
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    InstallCard();
    WriteRegister(0x41, 1);
    WriteRegister(0x45, 100);
    g_times.push_back(Now());
    Queue(0x200000, Samples(48000, 3), 1);
    PollUntil(20'000'000);
    WriteRegister(0x41, 0);
    g_values.push_back(ReadRegister(0x55));
    g_values.push_back(In8(kBase + 6));
    g_times.push_back(Now());
    WriteRegister(0x41, 0);  // a second reset does not cut the ramp short
    PollUntil(200'000'000);
  }));
  EXPECT_EQ(g_values, (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(g_fires.size(), 1u) << "the heard block only; the timer never fired";
  // Every frame due at the reset, then 240 more that go on with the block, falling to silence.
  const uint64_t due = ((g_times[1] - g_times[0] + 1) * 48000 - 1) / 1'000'000'000 + 1;
  ASSERT_EQ(run.AudioFrames(), due + 240);
  const std::vector<int16_t> block = Samples(48000, 3);
  const size_t from = due - BlockStart(run.audio, block);  // the block's first frame not played
  for (uint32_t k = 0; k < 240; ++k) {
    for (int side = 0; side < 2; ++side) {
      ASSERT_EQ(run.audio[2 * (due + k) + side], Ramped(block[2 * (from + k) + side], k))
          << "ramp frame " << k;
    }
  }
}

// A ramp holds the last queued frame when the queue runs short; a run started during a ramp plays
// over its rest; a program that ends during a ramp still hands all of it over.
TEST(SoundCard, RampHoldsTheLastQueuedFrameAndOutlivesARestartAndTheProgram) {
  struct Case {
    const char* what;
    size_t queued;  // frames of a block queued just before the reset, which plays them next
    bool restart;   // a run and a new block of frames at 100 right after the reset
    bool exit;      // the program ends right after the reset
  };
  const Case cases[] = {
      {"10 frames queued", 10, false, false},
      {"restart during the ramp", 4800, true, false},
      {"program ends during the ramp", 4800, false, true},
  };
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    current = &c;
    MachineRun run;
    run.config.sound_card = machine::SoundCardConfig{};
    ASSERT_EQ(0, run.Run(&NoLoad, [] {
      InstallCard();
      WriteRegister(0x41, 1);
      PollUntil(20'000'000);
      Queue(0x200000, Samples(current->queued, 5), 1);
      WriteRegister(0x41, 0);
      if (current->restart) {
        WriteRegister(0x41, 1);
        Queue(0x300000, std::vector<int16_t>(2 * 4800, 100), 2);
      }
      if (!current->exit) PollUntil(Now() + 50'000'000);
    }));
    const std::vector<int16_t> block = Samples(c.queued, 5);
    const size_t due = BlockStart(run.audio, block);
    ASSERT_GE(run.AudioFrames(), due + 240) << c.what;
    // The new run starts as soon as the ports are written, a frame or so into the ramp.
    const uint32_t restart = c.restart ? 2 : 240;
    for (uint32_t k = 0; k < 240; ++k) {
      const size_t source = std::min<size_t>(k, c.queued - 1);  // held past the block's end
      const int ramp = Ramped(block[2 * source], k);
      const int sample = run.audio[2 * (due + k)];
      if (k >= restart || (c.restart && sample != ramp)) {
        ASSERT_EQ(sample, ramp + 100) << c.what << ", ramp frame " << k;
      } else {
        ASSERT_EQ(sample, ramp) << c.what << ", ramp frame " << k;
      }
    }
    if (c.restart) {
      EXPECT_EQ(run.audio[2 * (due + 240)], 100) << c.what;
    } else {
      EXPECT_EQ(run.AudioFrames(), due + 240) << c.what;
    }
  }
}

// The card exists only where the configuration fits it and shows the program the mixing settings
// it was fitted with; DOS's set-up names it in ULTRASND (its place in the block: BiosTest).
TEST(SoundCard, SitsWhereTheConfigurationPutsIt) {
  MachineRun none;
  ASSERT_EQ(0, none.Run(&NoLoad, [] {
    g_values.assign(1, In8(kBase + 6));
    g_values.push_back(In8(0x226));
  }));
  EXPECT_EQ(g_values, (std::vector<uint16_t>{0xFF, 0xFF})) << "no card unless fitted";

  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{0x220, 1, 5, {40, 0, 1}};
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_values.assign(1, In8(0x226));
    g_values.push_back(In8(kBase + 6));
    for (uint8_t reg : {0x56, 0x57, 0x58}) {
      Out8(0x223, reg);
      Out8(0x224, 0x34);
      Out8(0x225, 0x12);  // the settings are the card's own: a write leaves them
      g_values.push_back(static_cast<uint16_t>(In8(0x224) | In8(0x225) << 8));
    }
  }));
  EXPECT_EQ(g_values, (std::vector<uint16_t>{0, 0xFF, 40, 0, 1}));
  EXPECT_EQ(machine::SoundCardEnvironment(*run.config.sound_card), "ULTRASND=220,1,1,5,5");
  EXPECT_EQ(machine::SoundCardEnvironment({0x2A0, 3, 12}), "ULTRASND=2A0,3,3,12,12");
}

TEST(SoundCard, AMachineRefusesACardItCannotFit) {
  struct Case {
    const char* what;
    machine::SoundCardConfig card;
  };
  const Case cases[] = {
      {"ports on the VGA's", {0x3BA, 5, 11}}, {"ports below the bus", {0x80, 5, 11}},
      {"the keyboard's line", {0x240, 5, 1}}, {"the cascade", {0x240, 5, 2}},
      {"no such line", {0x240, 5, 16}},       {"no such DMA channel", {0x240, 8, 11}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(machine::SoundCardFault(c.card), "") << c.what;
    machine::MachineConfig config;
    config.sound_card = c.card;
    EXPECT_THROW(machine::Machine{config}, std::invalid_argument) << c.what;
  }
  EXPECT_EQ(machine::SoundCardFault({0x100, 0, 3}), "");
  EXPECT_EQ(machine::SoundCardFault({0x3B9, 7, 15}), "");
  // With a card fitted, ULTRASND is the card's to write: a second one could name another place.
  machine::MachineConfig config;
  config.sound_card = machine::SoundCardConfig{};
  config.environment = {"ULTRASND=220,1,1,7,7"};
  EXPECT_THROW(machine::Machine{config}, std::invalid_argument);
}

}  // namespace

namespace {

// Real clock: the host device takes frames 480 behind the card and hears them 100 frames later.
class LaggingHostSink final : public machine::AudioSink {
 public:
  void OnAudio(machine::TimeNs, const int16_t* frames, uint32_t frame_count) override {
    samples.insert(samples.end(), frames, frames + 2 * size_t{frame_count});
  }
  uint64_t FramesConsumed() const override {
    const uint64_t rendered = samples.size() / 2;
    return rendered > 480 ? rendered - 480 : 0;
  }
  uint32_t OutputLatencyFrames() const override { return 100; }
  std::vector<int16_t> samples;
};

LaggingHostSink* g_host_sink = nullptr;
uint64_t g_consumed_when_heard = 0;

TEST(SoundCard, RealClockHearsABlockWhenTheHostDevicePlaysIt) {
  machine::MachineConfig config;
  config.clock = machine::ClockKind::kReal;
  config.sound_card = machine::SoundCardConfig{};
  machine::Machine m(config);
  LaggingHostSink sink;
  g_host_sink = &sink;
  m.SetAudioSink(&sink);
  g_fires.clear();
  ASSERT_EQ(0, m.Run(&NoLoad, [] {
    SetInterruptHandler(11, [] {
      g_consumed_when_heard = g_host_sink->FramesConsumed();
      g_fires.push_back({0, In8(kBase + 6), ReadRegister(0x54)});
      Out8(0xA0, 0x20);
      Out8(0x20, 0x20);
    });
    Out8(0xA1, In8(0xA1) & ~0x08);
    WriteRegister(0x41, 1);
    Queue(0x200000, Samples(48, 4), 9);
    while (g_fires.empty()) Halt();
  }));
  ASSERT_EQ(g_fires.size(), 1u);
  EXPECT_EQ(g_fires[0].status, 0x02);
  EXPECT_EQ(g_fires[0].tag, 9);
  // The block's first frame is where its samples begin in what the sink was given.
  const std::vector<int16_t> block = Samples(48, 4);
  uint64_t first = 0;
  while (2 * first < sink.samples.size() && sink.samples[2 * first] != block[0]) ++first;
  ASSERT_LT(2 * first, sink.samples.size());
  EXPECT_GE(g_consumed_when_heard, first + 100);
  EXPECT_LT(g_consumed_when_heard, first + 100 + 2 * 240) << "heard within a chunk or two";
}

// A host that runs the card on the virtual clock and then changes to the real clock, giving it
// an audio sink only then: the sink is handed the frames from the change on, counted from its
// first, and a block queued after the change is heard when the sink has played it.
machine::Machine* g_machine = nullptr;

TEST(SoundCard, AnAudioSinkGivenAtTheChangeToTheRealClockCountsFromItsFirstFrame) {
  machine::MachineConfig config;
  config.sound_card = machine::SoundCardConfig{};
  machine::Machine m(config);
  LaggingHostSink sink;
  g_host_sink = &sink;
  g_machine = &m;
  g_fires.clear();
  ASSERT_EQ(0, m.Run(&NoLoad, [] {
    SetInterruptHandler(11, [] {
      g_consumed_when_heard = g_host_sink->FramesConsumed();
      g_fires.push_back({g_machine->Now(), In8(kBase + 6), ReadRegister(0x54)});
      Out8(0xA0, 0x20);
      Out8(0x20, 0x20);
    });
    Out8(0xA1, In8(0xA1) & ~0x08);
    WriteRegister(0x41, 1);
    Queue(0x200000, Samples(4800, 1), 1);  // 100 ms, heard on the virtual clock
    while (g_fires.empty()) Halt();
    const TimeNs later = g_machine->Now() + 50'000'000;
    while (g_machine->Now() < later) In8(0x3DA), In8(0x3DA);
    g_machine->SetAudioSink(g_host_sink);
    g_machine->StartRealClock({machine::PaceMode::kVsync, 70});
    Queue(0x210000, Samples(48, 2), 2);
    while (g_fires.size() < 2) Halt();
  }));
  ASSERT_EQ(g_fires.size(), 2u);
  EXPECT_EQ(g_fires[1].tag, 2);
  // The sink's first frames are the rest of the first block, from the change on.
  const std::vector<int16_t> first = Samples(4800, 1);
  ASSERT_FALSE(sink.samples.empty());
  EXPECT_EQ(sink.samples[0], first[2 * 2400]) << "50 ms into the block";
  const std::vector<int16_t> second = Samples(48, 2);
  uint64_t at = 0;
  while (2 * at < sink.samples.size() && sink.samples[2 * at] != second[0]) ++at;
  ASSERT_LT(2 * at, sink.samples.size());
  EXPECT_EQ(at, 2400u);
  EXPECT_GE(g_consumed_when_heard, at + 100);
  EXPECT_LT(g_consumed_when_heard, at + 100 + 2 * 480);
}

}  // namespace
