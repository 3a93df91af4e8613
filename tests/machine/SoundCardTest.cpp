// The wavetable sound card on its registers: sample memory written through the address registers
// and the data port, voices looping over a ring with their place read back, the end-of-sample
// interrupt and its source register, timer 2 in 320 us steps, the reset and its ramp, the output
// clock of kAudioRate frames a second that feeds the audio sink, and where the card sits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/Api.h"
#include "tests/machine/CardRegisters.h"
#include "tests/support/MachineRun.h"

namespace {

using cardtest::kBase;
using cardtest::Peek;
using cardtest::Poke;
using cardtest::Read16;
using cardtest::Read8;
using cardtest::Write16;
using cardtest::Write8;
using machine::kAudioRate;
using machine::TimeNs;
using testsupport::MachineRun;

constexpr uint32_t kRamp = kAudioRate / 200;  // the reset's 5 ms ramp

void NoLoad() {}
TimeNs Now() { return MachineRun::Current()->machine().Now(); }

// A 16-bit sample at sample address `address` (each 256 KB bank holds its own words).
void PokeSample(uint32_t address, int16_t sample) {
  const uint32_t byte = (address & 0xC0000) | ((address & 0x1FFFF) << 1);
  Poke(byte, static_cast<uint8_t>(sample));
  Poke(byte + 1, static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
}
void WriteAddress(uint8_t high_reg, uint32_t address) {
  Write16(high_reg, static_cast<uint16_t>(address >> 7));
  Write16(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
}
uint32_t CurrentAddress() { return uint32_t{Read16(0x8A) & 0x1FFFu} << 7 | Read16(0x8B) >> 9; }
// Voice `voice` from `start` to `end`, at `frequency`, full volume unless told, with `control`.
void SetVoice(uint8_t voice, uint32_t start, uint32_t end, uint8_t pan, uint8_t control,
              uint16_t frequency = 1024, uint16_t volume = 0xFFF0) {
  Out8(kBase + 0x102, voice);
  Write8(0x00, 0x03);
  Write16(0x01, frequency);
  WriteAddress(0x02, start);
  WriteAddress(0x04, end);
  WriteAddress(0x0A, start);
  Write16(0x09, volume);
  Write8(0x0C, pan);
  Write8(0x00, control);
}
void PollUntil(TimeNs t) {
  while (Now() < t) In8(0x3DA), In8(0x3DA);
}
TimeNs FrameTime(TimeNs start, uint64_t n) { return start + n * 1'000'000'000 / kAudioRate; }

struct Fire {
  TimeNs at;
  uint8_t status;
  uint8_t source;  // register 0x8F
};
std::vector<Fire> g_fires;
std::vector<TimeNs> g_times;
std::vector<uint32_t> g_values;

// Takes what the card raised: the voice interrupts one by one, and acknowledges timer 2.
void CardInterrupt() {
  const uint8_t status = In8(kBase + 6);
  g_fires.push_back({Now(), status, Read8(0x8F)});
  if ((status & 0x08) != 0) {
    Write8(0x45, 0x00);
    Write8(0x45, 0x08);
  }
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

void InstallCard() {
  g_fires.clear();
  g_times.clear();
  g_values.clear();
  SetInterruptHandler(11, &CardInterrupt);
  Out8(0xA1, In8(0xA1) & ~0x08);
  Write8(0x4C, 0x00);
  Write8(0x4C, 0x01);
}

// A machine with the card fitted as it is by default. Run gives `program` the card as it is at
// power-on; RunInstalled first puts our handler on the card's interrupt and resets the card
// (InstallCard). Both give the exit code.
void (*g_program)() = nullptr;
struct CardRun : MachineRun {
  CardRun() { config.sound_card = machine::SoundCardConfig{}; }
  int Run(void (*program)()) { return MachineRun::Run(&NoLoad, program); }
  int RunInstalled(void (*program)()) {
    g_program = program;
    return Run([] {
      InstallCard();
      g_program();
    });
  }
};

int16_t RampSample(uint32_t n) { return static_cast<int16_t>(n * 37 % 20000 - 10000); }

TEST(SoundCard, Timer2ExpiresEveryCountOf320MicrosecondStepsUntilStopped) {
  CardRun run;
  ASSERT_EQ(0, run.RunInstalled([] {
    Write8(0x4C, 0x05);      // running, interrupts on
    Write8(0x47, 256 - 62);  // 19.84 ms
    Write8(0x45, 0x08);
    PollUntil(1);
    g_times.push_back(Now());
    Out8(kBase + 8, 4);
    Out8(kBase + 9, 0x02);
    while (g_fires.size() < 2) Halt();
    Write8(0x47, 256 - 10);  // taken at the next expiry: one more of 62 steps, then 10
    while (g_fires.size() < 5) Halt();
    g_values.push_back(In8(kBase + 8));  // expired, and timer 2
    Out8(kBase + 9, 0x80);
    g_values.push_back(In8(kBase + 8));
    Out8(kBase + 9, 0x00);
    g_values.push_back(In8(kBase + 6));  // acknowledged by the handler
    PollUntil(Now() + 100'000'000);
  }));
  const TimeNs t0 = g_times[0];
  ASSERT_EQ(g_fires.size(), 5u) << "stopped after the fifth";
  const TimeNs expected[] = {62, 124, 186, 196, 206};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g_fires[i].at, t0 + expected[i] * 320'000) << "expiry " << i;
    EXPECT_EQ(g_fires[i].status, 0x08);
    EXPECT_EQ(g_fires[i].source & 0x80, 0x80) << "no voice interrupt";
  }
  EXPECT_EQ(g_values, (std::vector<uint32_t>{0xA0, 0x00, 0x00}));
}

// Card memory holds what the data port writes, byte by byte at the address registers' address.
TEST(SoundCard, MemoryTakesBytesAtTheAddressRegisters) {
  CardRun run;
  g_values.clear();
  ASSERT_EQ(0, run.Run([] {
    for (const uint32_t address : {0x00000u, 0x0FFFFu, 0x10000u, 0xFFFFFu}) {
      Poke(address, static_cast<uint8_t>(address * 7 + 1));
    }
    for (const uint32_t address : {0x00000u, 0x0FFFFu, 0x10000u, 0xFFFFFu}) {
      g_values.push_back(Peek(address));
    }
  }));
  EXPECT_EQ(g_values, (std::vector<uint32_t>{0x01, 0xFA, 0x01, 0xFA}));
  // The stream of sample bytes stays out of the call log; the register selects stay in it.
  const std::vector<std::string>& log = run.machine().CallLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "out 347 01"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "out 343 43"), 8);
}

// Two voices at one sample a frame, full volume, hard left and hard right, looping over a ring
// each: the sink gets the ring's samples exactly, round and round, and the current address
// reads back where each voice is.
TEST(SoundCard, VoicesLoopOverARingAndPlayItsSamplesExactly) {
  constexpr uint32_t kRing = 1000, kRight = 0x40000;
  CardRun run;
  ASSERT_EQ(0, run.RunInstalled([] {
    for (uint32_t n = 0; n < kRing; ++n) {
      PokeSample(n, RampSample(n));
      PokeSample(kRight + n, static_cast<int16_t>(-RampSample(n)));
    }
    SetVoice(0, 0, kRing, 0, 0x0C);
    SetVoice(1, kRight, kRight + kRing, 15, 0x0C);
    Write8(0x4C, 0x07);
    g_times.push_back(Now());
    PollUntil(Now() + 50'000'000);
    g_times.push_back(Now());
    Out8(kBase + 0x102, 0);
    g_values.push_back(CurrentAddress());
    Out8(kBase + 0x102, 1);
    g_values.push_back(CurrentAddress());
  }));
  const uint64_t played = ((g_times[1] - g_times[0] + 1) * kAudioRate - 1) / 1'000'000'000 + 1;
  ASSERT_GT(played, 2 * kRing);
  const auto at = static_cast<uint32_t>(played % kRing);
  EXPECT_EQ(g_values, (std::vector<uint32_t>{at, kRight + at}));
  ASSERT_GE(run.AudioFrames(), played);
  for (uint64_t n = 0; n < played; ++n) {
    ASSERT_EQ(run.audio[2 * n], RampSample(n % kRing)) << "frame " << n;
    ASSERT_EQ(run.audio[2 * n + 1], -RampSample(n % kRing)) << "frame " << n;
  }
}

// How a voice sounds: its volume (256 steps an octave), pan, 8-bit samples, half a sample a
// frame (linearly between them), and the slower steps of more active voices.
TEST(SoundCard, VolumePanWidthAndRateShapeWhatAVoicePlays) {
  struct Case {
    const char* what;
    uint16_t volume;
    uint8_t pan;
    uint8_t control;  // 0x04: 16-bit samples from address 0; 0: their bytes from address 1 on
    uint16_t frequency;
    uint8_t voices;
    std::vector<int16_t> left, right;  // the first frames
  };
  // Samples 0, 1000, 2000, ... as 16 bits; their high bytes 0, 3, 7, 11 as 8 bits.
  const Case cases[] = {
      {"full, hard left", 0xFFF0, 0, 0x04, 1024, 14, {0, 1000, 2000}, {0, 0, 0}},
      {"an octave down, hard right", 0xEFF0, 15, 0x04, 1024, 14, {0, 0, 0}, {0, 500, 1000}},
      {"centre", 0xFFF0, 7, 0x04, 1024, 14, {0, 533, 1066}, {0, 466, 933}},
      {"silent", 0x0000, 0, 0x04, 1024, 14, {0, 0, 0}, {0, 0, 0}},
      {"8-bit: the high bytes", 0xFFF0, 0, 0x00, 2048, 14, {0, 0x0300, 0x0700}, {0, 0, 0}},
      {"half speed", 0xFFF0, 0, 0x04, 512, 14, {0, 500, 1000}, {0, 0, 0}},
      {"28 voices: half speed", 0xFFF0, 0, 0x04, 1024, 28, {0, 500, 1000}, {0, 0, 0}},
  };
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    current = &c;
    CardRun run;
    ASSERT_EQ(0, run.RunInstalled([] {
      for (uint32_t n = 0; n < 8; ++n) PokeSample(n, static_cast<int16_t>(1000 * n));
      Write8(0x0E, static_cast<uint8_t>(0xC0 | (current->voices - 1)));
      const uint32_t start = current->control == 0 ? 1 : 0;
      SetVoice(0, start, start + 8, current->pan, current->control, current->frequency,
               current->volume);
      Write8(0x4C, 0x07);
      PollUntil(Now() + 1'000'000);
    }));
    ASSERT_GE(run.AudioFrames(), 3u) << c.what;
    for (size_t n = 0; n < 3; ++n) {
      EXPECT_NEAR(run.audio[2 * n], c.left[n], 1) << c.what << ", frame " << n;
      EXPECT_NEAR(run.audio[2 * n + 1], c.right[n], 1) << c.what << ", frame " << n;
    }
  }
}

// A 16-bit voice at one sample a frame reads its words as the bank lays them out, past the top of
// the bank's 128 K samples too (0x20000 reads the word of 0x00000; 0x80000 is the next bank's
// first): at full volume hard to one side, and at another volume and pan.
TEST(SoundCard, WholeSampleStepsReadTheWordsAcrossABanksHalves) {
  struct Case {
    uint32_t start;
    uint16_t volume;
    uint8_t pan;
    int32_t gain;  // of the volume, in 1/65536
  };
  static const Case cases[] = {
      {0x1FFF8, 0xFFF0, 0, 65536},
      {0x1FFF8, 0xFFF0, 15, 65536},
      {0x7FFF8, 0xEFF0, 9, 32768},
  };
  constexpr uint32_t kFrames = 16;
  static const Case* current = nullptr;
  const auto sample = [](uint32_t address) {
    return static_cast<int16_t>((address & 0xFF) * 97 - 12000);
  };
  for (const Case& c : cases) {
    current = &c;
    CardRun run;
    ASSERT_EQ(0, run.RunInstalled([] {
      for (uint32_t n = 0; n < kFrames; ++n) {
        const uint32_t address = current->start + n;
        PokeSample(address, static_cast<int16_t>((address & 0xFF) * 97 - 12000));
      }
      SetVoice(0, current->start, current->start + kFrames, current->pan, 0x0C, 1024,
               current->volume);
      Write8(0x4C, 0x07);
      PollUntil(Now() + 1'000'000);
    }));
    ASSERT_GE(run.AudioFrames(), kFrames);
    for (uint32_t n = 0; n < kFrames; ++n) {
      const int64_t level = int64_t{sample(c.start + n)} * c.gain;
      EXPECT_EQ(run.audio[2 * n], level * (15 - c.pan) / (65536 * 15)) << c.start << " " << n;
      EXPECT_EQ(run.audio[2 * n + 1], level * c.pan / (65536 * 15)) << c.start << " " << n;
    }
  }
}

// A voice with its wave interrupt on raises it at the frame that crosses its end: looping, it
// goes on; not looping, it stops there. Register 0x8F names the voice and clears it.
TEST(SoundCard, EndOfSampleInterruptComesAtTheFrameThatCrossesTheEnd) {
  CardRun run;
  ASSERT_EQ(0, run.RunInstalled([] {
    SetVoice(5, 0x20000, 0x20000 + 441, 7, 0x28, 1024, 0);  // looping, silent: every 10 ms
    SetVoice(9, 0x30000, 0x30000 + 100, 7, 0x20, 1024, 0);  // once
    Write8(0x4C, 0x07);
    g_times.push_back(Now());
    PollUntil(Now() + 25'000'000);
    Out8(kBase + 0x102, 9);
    g_values.push_back(Read8(0x80));
    g_values.push_back(CurrentAddress());
    g_values.push_back(Read8(0x8F));  // nothing left pending
  }));
  const TimeNs start = g_times[0];
  ASSERT_EQ(g_fires.size(), 3u);
  EXPECT_EQ(g_fires[0].at, FrameTime(start, 99));
  EXPECT_EQ(g_fires[0].source, 0x60 | 9);
  EXPECT_EQ(g_fires[0].status, 0x20);
  EXPECT_EQ(g_fires[1].at, FrameTime(start, 440));
  EXPECT_EQ(g_fires[1].source, 0x60 | 5);
  EXPECT_EQ(g_fires[2].at, FrameTime(start, 881));
  EXPECT_EQ(g_values, (std::vector<uint32_t>{0x21, 0x30000 + 100, 0xFF}));
}

TEST(SoundCard, SinkGetsTheCardsRateOfFramesPerSecondOfVirtualTime) {
  CardRun run;
  run.keep_frames = false;
  ASSERT_EQ(0, run.Run([] {
    PollUntil(5'000'000);
    g_times.assign(1, Now());
    Write8(0x4C, 0x03);
    PollUntil(Now() + 3'000'000'000);
  }));
  const TimeNs start = g_times[0], end = run.machine().Now();
  EXPECT_EQ(kAudioRate, 44100u);
  ASSERT_GT(end - start, 3'000'000'000u);
  EXPECT_EQ(run.AudioFrames(), ((end - start + 1) * kAudioRate - 1) / 1'000'000'000 + 1);
  EXPECT_LE(run.AudioFrames(), 3u * kAudioRate + kAudioRate / 70 + 2);
  size_t next = 0;
  for (const MachineRun::AudioChunk& chunk : run.audio_chunks) {
    ASSERT_EQ(chunk.first_frame, next);
    ASSERT_EQ(chunk.time_ns, FrameTime(start, chunk.first_frame));
    ASSERT_LE(chunk.frame_count, kAudioRate / 100 + 1);  // handed over at least every 10 ms
    next += chunk.frame_count;
  }
}

// A sample as the card's 5 ms ramp scales its k-th frame: 1 - 3t^2 + 2t^3 of it, t = k / kRamp.
int Ramped(int sample, uint32_t k) {
  const int64_t t = k, n = kRamp;
  return static_cast<int>(sample * (n * n * n - 3 * n * t * t + 2 * t * t * t) / (n * n * n));
}

// A reset stops the voices and the timer and clears what was pending, but the sound falls over
// 5 ms with what the voices would have played next; a run started during the ramp plays over
// its rest, and a program that ends during it still hands all of it over.
TEST(SoundCard, ResetStopsEverythingAndRampsTheOutputDown) {
  struct Case {
    const char* what;
    bool restart;  // a run with a voice of samples at 100 right after the reset
    bool exit;     // the program ends right after the reset
  };
  const Case cases[] = {
      {"reset", false, false},
      {"restart during the ramp", true, false},
      {"program ends during the ramp", false, true},
  };
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    current = &c;
    CardRun run;
    ASSERT_EQ(0, run.RunInstalled([] {
      for (uint32_t n = 0; n < 4000; ++n) PokeSample(n, RampSample(n));
      for (uint32_t n = 0; n < 16; ++n) PokeSample(0x10000 + n, 100);
      SetVoice(0, 0, 4000, 0, 0x24);  // interrupts at its end, 90 ms on
      Write8(0x47, 0);
      Write8(0x45, 0x08);
      Write8(0x4C, 0x07);
      Out8(kBase + 8, 4);
      Out8(kBase + 9, 0x02);
      g_times.push_back(Now());
      PollUntil(Now() + 20'000'000);
      Write8(0x4C, 0x00);
      g_times.push_back(Now());
      Out8(kBase + 0x102, 0);
      g_values.push_back(Read8(0x80));
      g_values.push_back(In8(kBase + 6));
      Write8(0x4C, 0x00);  // a second reset does not cut the ramp short
      if (current->restart) {
        Write8(0x4C, 0x01);
        SetVoice(0, 0x10000, 0x10010, 0, 0x0C);
        Write8(0x4C, 0x07);
      }
      if (!current->exit) PollUntil(Now() + 100'000'000);
    }));
    EXPECT_TRUE(g_fires.empty()) << c.what << ": neither the voice's end nor the timer came";
    EXPECT_EQ(g_values, (std::vector<uint32_t>{0x03, 0x00})) << c.what;
    const uint64_t due =
        ((g_times[1] - g_times[0] + 1) * kAudioRate - 1) / 1'000'000'000 + 1;  // before the reset
    ASSERT_GE(run.AudioFrames(), due + kRamp) << c.what;
    for (uint32_t k = 0; k < kRamp; ++k) {
      const int ramp = Ramped(RampSample(static_cast<uint32_t>(due + k)), k);
      const int sample = run.audio[2 * (due + k)];
      ASSERT_EQ(sample, c.restart ? ramp + 100 : ramp) << c.what << ", ramp frame " << k;
      ASSERT_EQ(run.audio[2 * (due + k) + 1], 0) << c.what;
    }
    if (c.restart) {
      EXPECT_EQ(run.audio[2 * (due + kRamp)], 100) << c.what;
    } else {
      EXPECT_EQ(run.AudioFrames(), due + kRamp) << c.what;
    }
  }
}

// The card exists only where the configuration fits it, answers on its ports, and ignores the
// registers and ports it does not have; DOS's set-up names it in ULTRASND and hands on the
// mixing settings (their place in the block: BiosTest).
TEST(SoundCard, SitsWhereTheConfigurationPutsIt) {
  MachineRun none;
  ASSERT_EQ(0, none.Run(&NoLoad, [] {
    g_values.assign(1, In8(kBase + 6));
    g_values.push_back(In8(0x226));
  }));
  EXPECT_EQ(g_values, (std::vector<uint32_t>{0xFF, 0xFF})) << "no card unless fitted";

  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{0x220, 1, 5, {40, 0xFFFF, 1}};
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_values.assign(1, In8(0x226));
    g_values.push_back(In8(kBase + 6));
    for (int reg = 0; reg < 256; ++reg) {  // every register, written and read: nothing breaks
      Out8(0x323, static_cast<uint8_t>(reg));
      Out8(0x324, 0x34);
      Out8(0x325, 0x12);
      In8(0x324);
      In8(0x325);
    }
    for (uint16_t port = 0x220; port < 0x230; ++port) Out8(port, 0);
    Out8(0x322, 0xFF);
  }));
  EXPECT_EQ(g_values, (std::vector<uint32_t>{0x00, 0xFF}));
  EXPECT_EQ(machine::SoundCardEnvironment(*run.config.sound_card), "ULTRASND=220,1,1,5,5");
  EXPECT_EQ(machine::SoundCardEnvironment({0x260, 3, 12}), "ULTRASND=260,3,3,12,12");
  EXPECT_EQ(machine::MixingEnvironment(*run.config.sound_card), "QUORVINT_MIX=40,,1");
  EXPECT_EQ(machine::MixingEnvironment({}), "");
}

TEST(SoundCard, AMachineRefusesACardItCannotFit) {
  struct Case {
    const char* what;
    machine::SoundCardConfig card;
  };
  const Case cases[] = {
      {"no jumper for it", {0x250 + 8, 5, 11}}, {"below the jumpers", {0x200, 5, 11}},
      {"above the jumpers", {0x270, 5, 11}},    {"the keyboard's line", {0x240, 5, 1}},
      {"the cascade", {0x240, 5, 2}},           {"no such line", {0x240, 5, 16}},
      {"no such DMA channel", {0x240, 8, 11}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(machine::SoundCardFault(c.card), "") << c.what;
    machine::MachineConfig config;
    config.sound_card = c.card;
    EXPECT_THROW(machine::Machine{config}, std::invalid_argument) << c.what;
  }
  EXPECT_EQ(machine::SoundCardFault({0x210, 0, 3}), "");
  EXPECT_EQ(machine::SoundCardFault({0x260, 7, 15}), "");
  // With a card fitted, ULTRASND and the mixing are the card's to write.
  for (const char* entry : {"ULTRASND=220,1,1,7,7", "QUORVINT_MIX=1,2,3"}) {
    machine::MachineConfig config;
    config.sound_card = machine::SoundCardConfig{};
    config.environment = {entry};
    EXPECT_THROW(machine::Machine{config}, std::invalid_argument) << entry;
  }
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
machine::Machine* g_machine = nullptr;
uint64_t g_consumed_when_heard = 0;

void HostInterrupt() {
  g_consumed_when_heard = g_host_sink->FramesConsumed();
  g_fires.push_back({0, In8(kBase + 6), Read8(0x8F)});
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

// A voice on the left of `frames` samples 1000, 1001, ...: the frame that plays its last one
// crosses its end and raises its interrupt.
void StartMarkedVoice(uint32_t frames) {
  for (uint32_t n = 0; n < frames; ++n) PokeSample(0x10000 + n, static_cast<int16_t>(1000 + n));
  SetVoice(3, 0x10000, 0x10000 + frames, 0, 0x24);
}

// The frame of `sink` whose left sample is `value`.
uint64_t FrameOf(const std::vector<int16_t>& samples, int16_t value) {
  uint64_t at = 0;
  while (2 * at < samples.size() && samples[2 * at] != value) ++at;
  return at;
}

// On the real clock a wave interrupt comes when the frame that raised it is heard: the sink has
// taken it and its latency has passed.
TEST(SoundCard, RealClockRaisesAWaveInterruptWhenTheHostDevicePlaysItsFrame) {
  machine::MachineConfig config;
  config.clock = machine::ClockKind::kReal;
  config.sound_card = machine::SoundCardConfig{};
  machine::Machine m(config);
  LaggingHostSink sink;
  g_host_sink = &sink;
  m.SetAudioSink(&sink);
  g_fires.clear();
  ASSERT_EQ(0, m.Run(&NoLoad, [] {
    SetInterruptHandler(11, &HostInterrupt);
    Out8(0xA1, In8(0xA1) & ~0x08);
    Write8(0x4C, 0x01);
    StartMarkedVoice(48);
    Write8(0x4C, 0x07);
    while (g_fires.empty()) Halt();
  }));
  ASSERT_EQ(g_fires.size(), 1u);
  EXPECT_EQ(g_fires[0].status, 0x20);
  EXPECT_EQ(g_fires[0].source, 0x60 | 3);
  const uint64_t crossed = FrameOf(sink.samples, 1000 + 47);
  ASSERT_LT(2 * crossed, sink.samples.size());
  EXPECT_GE(g_consumed_when_heard, crossed + 100);
  EXPECT_LT(g_consumed_when_heard, crossed + 100 + 2 * 441) << "heard within a chunk or two";
}

// A host that runs the card on the virtual clock and then changes to the real clock, giving it
// an audio sink only then: the sink is handed the frames from the change on, counted from its
// first, and an interrupt raised after the change comes when the sink has played its frame.
TEST(SoundCard, AnAudioSinkGivenAtTheChangeToTheRealClockCountsFromItsFirstFrame) {
  machine::MachineConfig config;
  config.sound_card = machine::SoundCardConfig{};
  machine::Machine m(config);
  LaggingHostSink sink;
  g_host_sink = &sink;
  g_machine = &m;
  g_fires.clear();
  ASSERT_EQ(0, m.Run(&NoLoad, [] {
    SetInterruptHandler(11, &HostInterrupt);
    Out8(0xA1, In8(0xA1) & ~0x08);
    Write8(0x4C, 0x01);
    for (uint32_t n = 0; n < 8000; ++n) PokeSample(n, RampSample(n));
    SetVoice(0, 0, 8000, 15, 0x04);  // 181 ms of samples on the right, once
    Write8(0x4C, 0x07);
    const TimeNs later = g_machine->Now() + 50'000'000;
    while (g_machine->Now() < later) In8(0x3DA), In8(0x3DA);
    g_machine->SetAudioSink(g_host_sink);
    g_machine->StartRealClock({machine::PaceMode::kVsync, 70});
    StartMarkedVoice(441);
    while (g_fires.empty()) Halt();
  }));
  ASSERT_EQ(g_fires.size(), 1u);
  EXPECT_EQ(g_fires[0].source, 0x60 | 3);
  // The sink's first frames are the rest of the first voice's samples, from the change on.
  ASSERT_FALSE(sink.samples.empty());
  const uint64_t change = (50'000'000ull * kAudioRate + 999'999'999) / 1'000'000'000;
  EXPECT_NEAR(sink.samples[1], RampSample(static_cast<uint32_t>(change)), 3 * 37) << "a frame on";
  const uint64_t crossed = FrameOf(sink.samples, 1000 + 440);
  ASSERT_LT(2 * crossed, sink.samples.size());
  EXPECT_GE(crossed, 441u);
  EXPECT_GE(g_consumed_when_heard, crossed + 100);
  EXPECT_LT(g_consumed_when_heard, crossed + 100 + 2 * 441);
}

}  // namespace
