// The wavetable card's driver: the player's mix, 16-bit stereo at the card's own rate (617400 / 14
// active voices = 44100 frames a second), streamed into two rings in the card's memory, one per
// side, which two voices loop over at one sample a frame and full volume, panned hard left and
// hard right: what is heard is the player's samples exactly. Each tick's samples come through the
// output stage (MusicCardOutput.cpp), which keeps loud modules from clipping.
//
// The card's timer 2 paces the ticks at the song's tempo T: 2T/5 ticks per second, the period
// rounded down to whole 320 us timer steps. Frames per tick come from a running total: tick n
// ends at t_n, the sum of the periods so far, and gets floor(t_n * 44100) - floor(t_(n-1) * 44100)
// frames. The player is told the tick length before each tick through its tempo factor, from the
// tempo of the tick before; the one tick that changes the tempo comes out longer or shorter and
// the next tick makes up the difference.
//
// SongPosition moves when a tick begins to be heard, so the scenes follow the sound, not the
// mixing: each tick gets a silent marker voice (volume 0, the voices after the two that sound, in
// turn) started when the tick is written, at the same rate, whose end lies as many frames on as
// the tick's first frame lies ahead of what the card has played; its end-of-sample interrupt
// comes as that frame is played, and the handler shows that tick's position.
//
// Three ticks are written before playback starts, and each timer interrupt renders one more, so
// the card always holds at least two ticks: some 40 ms at tempo 125, time enough for interrupts
// that come late (the real clock, between a scene's safe points). A timer interrupt that finds
// less than two and a half ticks ahead of what is played renders up to two more; one that finds
// five or more waits for the next. On the virtual clock neither happens. A card that has played
// past everything written (a stall longer than the ticks ahead) goes on from where it is.
//
// Each tick's samples reach the rings by DMA: the driver copies each side into a buffer in
// conventional memory that crosses no 64 KB boundary, and for each side (and each part of a side
// that the ring's end splits) programs the PC's DMA controller for the card's channel (ULTRASND's
// second field: 0-3 move bytes, 5-7 words), points the card's DMA address at the ring, starts
// the transfer and polls the card's DMA control register until its terminal-count bit comes
// before starting the next. Transfers start in card memory on 16 bytes (8-bit channel) or 32
// (16-bit channel), so each begins with the few samples of the ring before the tick's first,
// rewritten as they are. Without a channel, without a buffer DMA can reach, or after a transfer
// that never ends, the driver writes the card's memory through its ports (address registers
// 0x43/0x44, data at B+0x107), byte by byte.
//
// The card, at base port B (ULTRASND's first field) and IRQ line L (its fourth); the registers
// are selected at B+0x103 and written at B+0x104 (low byte) and B+0x105 (high byte, or the whole
// of an 8-bit register):
//   B+0x006 IRQ status (bit 3 timer 2, bit 5 a voice's interrupt)   B+0x008/0x009 timer command
//   B+0x102 voice select   B+0x107 card memory data at the address of registers 0x43/0x44
//   0x00 voice control   0x01 frequency   0x02-0x05 start and end   0x09 volume
//   0x0A/0x0B current address (read 0x8A/0x8B)   0x0C pan   0x0E active voices
//   0x8F the voice whose interrupt is pending   0x45 timer control   0x47 timer 2 count
//   0x41 DMA control (bit 0 start, bit 2 16-bit channel, bit 5 terminal-count interrupt, bit 6
//   16-bit data; read: bit 6 terminal count reached)   0x42 DMA address (bits 19-4)
//   0x4C reset (bit 0 run, bit 1 output, bit 2 interrupts)
// The mixing settings come from the environment DOS's set-up writes: QUORVINT_MIX=<volume>,
// <separation>,<interpolation>, any of them empty or out of its limits keeping the default. A
// fourth field, when present, is the moment (milliseconds of the time of day's count since
// power-on) before which nobody listens: a tick heard well before it is played at volume 0,
// where the player skips most of its mixing. Its voices move as they would at its volume, and
// from two ticks after it is back at its volume its sound is what it would have been; the margin
// is kept wide so that the limiter, which saw only silence meanwhile, is settled as well.
#include <algorithm>

#include "machine/Api.h"
#include "platform/InterruptPorts.h"
#include "platform/MixSettings.h"
#include "platform/MusicPlayer.h"
#include "platform/Services.h"

constexpr uint16_t kStatusPort = 0x006, kTimerSelectPort = 0x008, kTimerDataPort = 0x009;
constexpr uint16_t kVoicePort = 0x102, kSelectPort = 0x103, kDataLowPort = 0x104;
constexpr uint16_t kDataHighPort = 0x105, kMemoryPort = 0x107;
constexpr uint8_t kStatusTimer2 = 0x08, kStatusWave = 0x20;

// An address register pair: the high word's register, the low word's one after it (WriteAddress).
constexpr uint8_t kVoiceControl = 0x00, kFrequency = 0x01, kStartHigh = 0x02, kEndHigh = 0x04;
constexpr uint8_t kVolume = 0x09, kCurrentHigh = 0x0A, kCurrentLow = 0x0B, kPan = 0x0C;
constexpr uint8_t kActiveVoices = 0x0E, kRead = 0x80;
constexpr uint8_t kInterruptSource = 0x8F, kMemoryLow = 0x43, kMemoryHigh = 0x44;
constexpr uint8_t kTimerControl = 0x45, kTimer2Count = 0x47, kReset = 0x4C;
constexpr uint8_t kDmaControl = 0x41, kDmaAddress = 0x42;
constexpr uint8_t kDmaStart = 0x01, kDmaWideChannel = 0x04, kDmaInterrupt = 0x20;
constexpr uint8_t kDmaWideData = 0x40, kDmaEnded = 0x40;

constexpr uint8_t kVoiceStopped = 0x03, kSixteenBit = 0x04, kLoop = 0x08, kWaveInterrupt = 0x20;
constexpr uint8_t kNoWavePending = 0x80;
constexpr uint8_t kResetAll = 0x00, kRunOnly = 0x01, kRunSounding = 0x07;
constexpr uint8_t kTimer2Enable = 0x08, kTimerRegister = 4, kStartTimer2 = 0x02;
constexpr uint16_t kUnity = 1024;  // one sample a frame
constexpr uint16_t kFullVolume = 0xFFF0, kSilent = 0x0000;
constexpr uint8_t kHardLeft = 0, kHardRight = 15, kCentre = 7;

constexpr int kVoiceCount = 14;  // the fewest the card takes: the highest rate
constexpr uint8_t kLeftVoice = 0, kRightVoice = 1, kFirstMarker = 2;
constexpr uint32_t kRingFrames = 65536;                        // 1.49 s a side
constexpr uint32_t kLeftRing = 0x00000, kRightRing = 0x40000;  // 16-bit sample addresses
constexpr uint32_t kMarkerBase =
    0x20000;  // what the silent markers read: 8-bit, above the left ring

static_assert(XMP_INTERP_NEAREST == 0 && XMP_INTERP_LINEAR == 1 && XMP_INTERP_SPLINE == 2,
              "kInterpolationNames numbers the modes as the player does");
static_assert(kMixRateHz == 617400 / kVoiceCount, "the player mixes at the card's rate");
constexpr uint32_t kTimeOfDayCount = 0x46C;  // dword: the BIOS's count of timer ticks
constexpr uint64_t kTimerHz = 1193182, kTimerCountsPerTick = 65536;
constexpr uint64_t kTimeOfDayTickMs = 55;       // one count, rounded up
constexpr uint64_t kQuietMarginMs = 1500;       // heard this long before the moment, at the volume
constexpr uint64_t kLongestQuietMs = 86400000;  // a day
constexpr uint32_t kBytesPerFrame = 4;          // two int16 samples
constexpr uint32_t kBlockFrames = 6400;         // room for the player's longest tick
constexpr int64_t kLongestTick = 6144;  // the player refuses longer ones (tempo 20 needs 5990)
constexpr int64_t kShortestTick = 16;   // the player divides by an eighth of the tick
constexpr int kLowestBpm = 20, kHighestBpm = 1000;  // what the player plays; others are damage
constexpr uint64_t kTicksAhead = 3;                 // written before the start
constexpr int kExtraTicks = 2;                      // at most this many more per timer interrupt
constexpr uint64_t kCatchUpFrames = 64;  // after a stall, the next tick starts this far ahead

// The PC's DMA controllers: the first's ports for channels 0-3, the second's for 4-7.
struct DmaPorts {
  uint16_t address, count, page, mask, mode, flip_flop;
};
constexpr uint16_t kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0, 0x8B, 0x89, 0x8A};  // 4: none
constexpr uint8_t kDmaMask = 0x04, kDmaSingleRead = 0x48;  // single mode, memory to device
constexpr uint32_t kLeadSamples = 16;  // the most a transfer's start goes back: 32 bytes
constexpr uint32_t kSideSamples = kLeadSamples + kBlockFrames;
constexpr uint32_t kDmaBufferBytes = 2 * kSideSamples * 2;  // both sides
constexpr uint32_t kDmaPolls = 1u << 20;  // a transfer not ended after these is given up

static CardPlace Card = {0, 0, kNoDmaChannel};
static uint32_t BlockAddress = 0;  // where the output stage writes a tick, taken once per run
static uint32_t DmaBuffer = 0;     // both sides' transfers; 0: the ports write the rings
static int16_t RingTail[2][kLeadSamples];  // each ring's last samples written, oldest first
static InterruptHandler SavedCardHandler = nullptr;
static uint8_t SavedMasterMask = 0, SavedSlaveMask = 0;
static bool CardPlaying = false;
static int Mix[kMixSettingCount];  // as the environment gives them, within their limits

static uint64_t ScheduledSteps = 0;  // timer steps of all ticks rendered so far
static uint64_t RenderedFrames = 0;  // frames of all ticks written so far (the next one's first)
static uint64_t SkippedFrames = 0;   // frames a stall left out of the running total
static uint64_t PlayedCount = 0;     // frames the card has played, as last read
static int LastBpm = 125;            // tempo of the tick rendered last
static uint32_t QuietUntilMs = 0;    // nobody listens before this (0: always heard)
static bool PlayerMuted = false;     // the player plays at volume 0
static uint16_t TimerSteps = 0;      // the period the card's timer runs at
static uint8_t NextMarker = kFirstMarker;
static uint16_t MarkerPosition[kVoiceCount];  // the position each marker's tick shows
static uint64_t MarkerFrame[kVoiceCount];     // and that tick's first frame
static xmp_frame_info CardInfo;

void ResetCardDriver() {
  Card = {0, 0, kNoDmaChannel};
  BlockAddress = 0;
  DmaBuffer = 0;
  SavedCardHandler = nullptr;
  CardPlaying = false;
}

// A tempo from the player, kept when it is one the player can play, else the one before.
static int GuardedBpm(int bpm, int fallback) {
  return bpm >= kLowestBpm && bpm <= kHighestBpm ? bpm : fallback;
}
// floor(2500000 / bpm / 320): the tick period in timer steps.
static uint16_t StepsForTempo(int bpm) { return static_cast<uint16_t>(15625 / (2 * bpm)); }
// floor(steps * 320 us * 44100 / s): the frames that fit in a run of timer steps.
static uint64_t FramesInSteps(uint64_t steps) { return steps * 1764 / 125; }

static void Select(uint8_t reg) { Out8(Card.base_port + kSelectPort, reg); }

static void Write16(uint8_t reg, uint16_t value) {
  Select(reg);
  Out8(Card.base_port + kDataLowPort, static_cast<uint8_t>(value & 0xFF));
  Out8(Card.base_port + kDataHighPort, static_cast<uint8_t>(value >> 8));
}

static void Write8(uint8_t reg, uint8_t value) {
  Select(reg);
  Out8(Card.base_port + kDataHighPort, value);
}

static uint16_t Read16(uint8_t reg) {
  Select(reg);
  const uint8_t low = In8(Card.base_port + kDataLowPort);
  const uint8_t high = In8(Card.base_port + kDataHighPort);
  return static_cast<uint16_t>(high << 8 | low);
}

static uint8_t Read8(uint8_t reg) {
  Select(reg);
  return In8(Card.base_port + kDataHighPort);
}

static void SelectVoice(uint8_t voice) { Out8(Card.base_port + kVoicePort, voice); }

// A voice address as its high and low registers hold it: bits 19-7, then bits 6-0 at the top.
static void WriteAddress(uint8_t high_reg, uint32_t address) {
  Write16(high_reg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  Write16(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
}

// Where the card keeps the byte pair of 16-bit sample `address`: each 256 KB bank holds its own.
static uint32_t SampleByte(uint32_t address) {
  return (address & 0xC0000) | ((address & 0x1FFFF) << 1);
}

// Writes `count` samples (every other int16 of `samples`) to the ring at `ring`, from `index` on.
static void WriteRing(uint32_t ring, uint64_t index, const int16_t* samples, uint32_t count) {
  uint32_t high = 0x100;  // register 0x44 as written last: not yet
  Select(kMemoryLow);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t byte = SampleByte(ring + static_cast<uint32_t>((index + i) % kRingFrames));
    const auto sample = static_cast<uint16_t>(samples[2 * i]);
    for (uint32_t half = 0; half < 2; ++half) {
      const uint32_t at = byte + half;
      if ((at >> 16) != high) {
        high = at >> 16;
        Write8(kMemoryHigh, static_cast<uint8_t>(high));
        Select(kMemoryLow);
      }
      Out8(Card.base_port + kDataLowPort, static_cast<uint8_t>(at & 0xFF));
      Out8(Card.base_port + kDataHighPort, static_cast<uint8_t>((at >> 8) & 0xFF));
      Out8(Card.base_port + kMemoryPort, static_cast<uint8_t>(half == 0 ? sample : sample >> 8));
    }
  }
}

// Moves `bytes` bytes from linear `address` into card memory at `card_at` (on 16 bytes for an
// 8-bit channel, 32 for a 16-bit one) by one transfer, and waits for its terminal count. False
// when it does not come: the driver uses the ports from then on.
static bool Transfer(uint32_t address, uint32_t bytes, uint32_t card_at) {
  const uint8_t channel = Card.dma_channel;
  const bool wide = channel >= 4;
  const uint8_t index = channel & 3;
  const DmaPorts ports = wide ? DmaPorts{static_cast<uint16_t>(0xC0 + 4 * index),
                                         static_cast<uint16_t>(0xC2 + 4 * index),
                                         kPagePorts[channel],
                                         0xD4,
                                         0xD6,
                                         0xD8}
                              : DmaPorts{static_cast<uint16_t>(2 * index),
                                         static_cast<uint16_t>(2 * index + 1),
                                         kPagePorts[channel],
                                         0x0A,
                                         0x0B,
                                         0x0C};
  // A 16-bit channel counts words within a 128 KB page.
  const uint32_t start = wide ? (address >> 1) & 0xFFFF : address & 0xFFFF;
  const uint32_t last = (wide ? bytes / 2 : bytes) - 1;
  Out8(ports.mask, kDmaMask | index);
  Out8(ports.flip_flop, 0);
  Out8(ports.mode, kDmaSingleRead | index);
  Out8(ports.address, static_cast<uint8_t>(start));
  Out8(ports.address, static_cast<uint8_t>(start >> 8));
  Out8(ports.page, static_cast<uint8_t>((address >> 16) & (wide ? 0xFE : 0xFF)));
  Out8(ports.count, static_cast<uint8_t>(last));
  Out8(ports.count, static_cast<uint8_t>(last >> 8));
  Out8(ports.mask, index);
  // The card takes a 16-bit channel's address as a 16-bit sample's: byte bits 17-1 in bank.
  const uint32_t card_address = wide ? (card_at & 0xC0000) | ((card_at & 0x3FFFF) >> 1) : card_at;
  Read8(kDmaControl);  // clears a terminal count left pending
  Write16(kDmaAddress, static_cast<uint16_t>(card_address >> 4));
  Write8(kDmaControl, kDmaStart | kDmaInterrupt | kDmaWideData | (wide ? kDmaWideChannel : 0));
  for (uint32_t poll = 0; poll < kDmaPolls; ++poll) {
    if ((Read8(kDmaControl) & kDmaEnded) != 0) return true;
  }
  Write8(kDmaControl, 0);
  Out8(ports.mask, kDmaMask | index);
  DmaBuffer = 0;
  return false;
}

// Sends `count` frames of `samples` to the two rings from `index` on, by DMA: for each side one
// transfer, or two where the ring's end falls within them. Both sides' buffers are filled in one
// pass over the frames, each after the same lead.
static bool SendRings(uint64_t index, const int16_t* samples, uint32_t count) {
  const uint32_t align = Card.dma_channel >= 4 ? 16 : 8;  // samples a transfer's start lies on
  auto* left = reinterpret_cast<int16_t*>(LinearPointer(DmaBuffer));
  int16_t* right = left + kSideSamples;
  const uint32_t at = static_cast<uint32_t>(index % kRingFrames);
  const uint32_t lead = at % align;
  for (uint32_t i = 0; i < count; ++i) {
    left[lead + i] = samples[2 * i];
    right[lead + i] = samples[2 * i + 1];
  }
  const uint32_t first = std::min(lead + count, kRingFrames - (at - lead));
  for (int side = 0; side < 2; ++side) {
    int16_t* buffer = side == 0 ? left : right;
    for (uint32_t k = 0; k < lead; ++k) buffer[k] = RingTail[side][kLeadSamples - lead + k];
    // What the next tick's lead takes: the ring's last samples, the tail kept where the tick is
    // short.
    int16_t* tail = RingTail[side];
    const uint32_t keep = count < kLeadSamples ? kLeadSamples - count : 0;
    std::copy(tail + kLeadSamples - keep, tail + kLeadSamples, tail);
    std::copy(buffer + lead + count - (kLeadSamples - keep), buffer + lead + count, tail + keep);

    const uint32_t ring = side == 0 ? kLeftRing : kRightRing;
    const uint32_t linear = DmaBuffer + side * kSideSamples * 2;
    if (!Transfer(linear, first * 2, SampleByte(ring + at - lead))) return false;
    if (first != lead + count &&
        !Transfer(linear + first * 2, (lead + count - first) * 2, SampleByte(ring))) {
      return false;
    }
  }
  return true;
}

// The frames the card has played since the start, from the left voice's place in its ring (read
// at least once a ring, as every timer interrupt does).
static uint64_t PlayedFrames() {
  SelectVoice(kLeftVoice);
  const uint16_t high = Read16(kRead | kCurrentHigh);
  uint16_t low = Read16(kRead | kCurrentLow);
  const uint16_t again = Read16(kRead | kCurrentHigh);
  if (again != high) low = Read16(kRead | kCurrentLow);
  const uint32_t address = uint32_t{again & 0x1FFFu} << 7 | low >> 9;
  const uint64_t index = (address - kLeftRing) % kRingFrames;
  PlayedCount += (index - PlayedCount % kRingFrames + kRingFrames) % kRingFrames;
  return PlayedCount;
}

// Starts the next marker voice so that its interrupt comes as frame `frame` is played, `played`
// frames having been played now.
static void StartMarker(uint64_t frame, uint64_t played, uint16_t position) {
  const uint8_t voice = NextMarker;
  NextMarker = NextMarker + 1 < kVoiceCount ? NextMarker + 1 : kFirstMarker;
  MarkerPosition[voice] = position;
  MarkerFrame[voice] = frame;
  SelectVoice(voice);
  Write8(kVoiceControl, kVoiceStopped);
  WriteAddress(kCurrentHigh, kMarkerBase);
  WriteAddress(kEndHigh, kMarkerBase + static_cast<uint32_t>(frame - std::min(frame, played)) + 1);
  Write8(kVoiceControl, kWaveInterrupt);
}

// Milliseconds on the time of day's count, which the BIOS keeps from power-on (a count a tick).
static uint64_t TimeOfDayMs() {
  const uint8_t* count = LinearPointer(kTimeOfDayCount);
  if (count == nullptr) return 0;
  const uint32_t ticks = count[0] | count[1] << 8 | count[2] << 16 | uint32_t{count[3]} << 24;
  return uint64_t{ticks} * kTimerCountsPerTick * 1000 / kTimerHz;
}

// Mutes the player for a tick that ends well before anyone listens, and gives it back its volume
// for good once that no longer holds. The tick's end is heard `ahead` frames after the `played`
// ones; the count read is up to one of its ticks late, which the margin covers.
static void FollowListener(uint64_t played, uint64_t frames) {
  bool quiet = false;
  if (QuietUntilMs != 0) {
    const uint64_t ahead = RenderedFrames + frames - std::min(RenderedFrames, played);
    const uint64_t heard_ms = TimeOfDayMs() + ahead * 1000 / kMixRateHz + kTimeOfDayTickMs;
    quiet = heard_ms + kQuietMarginMs < QuietUntilMs;
    if (!quiet) QuietUntilMs = 0;
  }
  if (quiet == PlayerMuted) return;
  PlayerMuted = quiet;
  xmp_set_player(Player.context, XMP_PLAYER_VOLUME, quiet ? 0 : Mix[kMixVolume]);
}

// Plays one tick of the player and writes its sound to the rings, with its marker.
static void RenderTick(uint64_t played) {
  const int64_t due =
      static_cast<int64_t>(FramesInSteps(ScheduledSteps + StepsForTempo(LastBpm)) + SkippedFrames);
  const int64_t wanted =
      std::clamp<int64_t>(due - static_cast<int64_t>(RenderedFrames), kShortestTick, kLongestTick);
  // The player makes floor(rate * factor * 2.5 / bpm) frames; aim at the middle of the frame.
  const double factor = (static_cast<double>(wanted) + 0.5) * LastBpm / (kMixRateHz * 2.5);
  FollowListener(played, static_cast<uint64_t>(wanted));
  if (!PlayTrackerTick(Player, factor, CardInfo)) return;
  const uint32_t frames = std::min<uint32_t>(
      static_cast<uint32_t>(std::max(CardInfo.buffer_size, 0)) / kBytesPerFrame, kBlockFrames);
  const int16_t* samples =
      ShapeTick(factor, CardInfo, frames, reinterpret_cast<int16_t*>(LinearPointer(BlockAddress)));
  if (DmaBuffer == 0 || !SendRings(RenderedFrames, samples, frames)) {
    WriteRing(kLeftRing, RenderedFrames, samples, frames);
    WriteRing(kRightRing, RenderedFrames, samples + 1, frames);
  }
  StartMarker(RenderedFrames, played, TickPosition(CardInfo));
  LastBpm = GuardedBpm(CardInfo.bpm, LastBpm);
  ScheduledSteps += StepsForTempo(LastBpm);
  RenderedFrames += frames;
}

// Sets the card's timer to the tempo of the tick rendered last, when it differs. The count is
// 8 bits: a tick longer than 256 steps is paced by more interrupts than it needs.
static void FollowTempo() {
  const uint16_t steps = std::min<uint16_t>(StepsForTempo(LastBpm), 256);
  if (steps == TimerSteps) return;
  TimerSteps = steps;
  Write8(kTimer2Count, static_cast<uint8_t>(256 - steps));
}

// Shows the position of the last tick whose marker has come.
static void TakeMarkers() {
  bool any = false;
  uint8_t latest = 0;
  for (;;) {
    const uint8_t source = Read8(kInterruptSource);
    if ((source & kNoWavePending) != 0) break;
    const uint8_t voice = source & 0x1F;
    if (voice < kFirstMarker || voice >= kVoiceCount) continue;
    if (!any || MarkerFrame[voice] > MarkerFrame[latest]) latest = voice;
    any = true;
  }
  if (any) PublishPosition(MarkerPosition[latest]);
}

static void TakeTimer() {
  Write8(kTimerControl, 0);  // acknowledges the expiry
  Write8(kTimerControl, kTimer2Enable);
  if (!CardPlaying) return;
  const uint64_t played = PlayedFrames();
  if (played > RenderedFrames) {  // a stall: the card played past what was written
    const uint64_t next = played + kCatchUpFrames;
    SkippedFrames += next - RenderedFrames;
    RenderedFrames = next;
  }
  const uint64_t tick_frames = FramesInSteps(StepsForTempo(LastBpm));
  if (RenderedFrames - played < (kTicksAhead + 2) * tick_frames) {
    RenderTick(played);
    for (int extra = 0;
         extra < kExtraTicks && 2 * (RenderedFrames - played) < (2 * kTicksAhead - 1) * tick_frames;
         ++extra) {
      RenderTick(played);
    }
    FollowTempo();
  }
}

static void CardInterrupt() {
  for (int round = 0; round < 4; ++round) {
    const uint8_t status = In8(Card.base_port + kStatusPort);
    if ((status & (kStatusWave | kStatusTimer2)) == 0) break;
    if ((status & kStatusWave) != 0) TakeMarkers();
    if ((status & kStatusTimer2) != 0) TakeTimer();
  }
  EndInterrupt(Card.irq_line);
}

// The mixing settings from QUORVINT_MIX, each kept at its default unless given within limits.
static void ReadMixSettings() {
  const char* text = FindDosVariable("QUORVINT_MIX");
  for (int k = 0; k < kMixSettingCount; ++k) {
    const MixSetting& setting = kMixSettings[k];
    Mix[k] = setting.default_value;
    if (text == nullptr) continue;
    int value = 0, digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
      if (digits++ < 6) value = value * 10 + (*text - '0');
    }
    const bool ended = *text == ',' || *text == '\0';
    if (ended && digits > 0 && digits <= 6 && value >= setting.low && value <= setting.high) {
      Mix[k] = value;
    }
    while (*text != ',' && *text != '\0') ++text;
    if (*text == ',') ++text;
  }
  QuietUntilMs = 0;
  if (text != nullptr && *text >= '0' && *text <= '9') {
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9' && value < kLongestQuietMs; ++text) {
      value = value * 10 + static_cast<uint64_t>(*text - '0');
    }
    if (*text == '\0' && value <= kLongestQuietMs) QuietUntilMs = static_cast<uint32_t>(value);
  }
}

// A buffer for the transfers that DMA reaches: in conventional memory, on 16 bytes, crossing no
// 64 KB boundary. Taken from twice its size, where one half or the other always fits; 0 when
// there is none.
static uint32_t DmaReachable() {
  bool failed = false;
  const uint32_t size = 2 * kDmaBufferBytes + 16;
  const uint32_t block = AllocateBlock(size, failed);
  if (failed || block + size > kConventionalTop) return 0;
  uint32_t address = (block + 15) & ~15u;
  if ((address >> 16) != ((address + kDmaBufferBytes - 1) >> 16)) {
    address = (address + kDmaBufferBytes - 1) & ~0xFFFFu;
  }
  return address;
}

// Card memory at `address`, written and read back.
static uint8_t PokeAndPeek(uint32_t address, uint8_t value) {
  Write16(kMemoryLow, static_cast<uint16_t>(address & 0xFFFF));
  Write8(kMemoryHigh, static_cast<uint8_t>(address >> 16));
  Out8(Card.base_port + kMemoryPort, value);
  return In8(Card.base_port + kMemoryPort);
}

bool CardInit() {
  CardPlace place = {0, 0, kNoDmaChannel};
  if (!ParseCardPlace(FindDosVariable("ULTRASND"), place)) return false;
  Card = place;
  DisableInterrupts();
  Write8(kReset, kResetAll);
  // A card that answers keeps what is written to its memory and has no interrupt pending after a
  // reset; an empty port reads 0xFF.
  const bool present = In8(Card.base_port + kStatusPort) != 0xFF &&
                       PokeAndPeek(kMarkerBase, 0x55) == 0x55 &&
                       PokeAndPeek(kMarkerBase + 1, 0xAA) == 0xAA;
  EnableInterrupts();
  if (!present) return false;
  if (BlockAddress == 0) {
    bool failed = false;
    const uint32_t address = AllocateBlock(kBlockFrames * kBytesPerFrame, failed);
    if (failed) return false;
    BlockAddress = address;
    DmaBuffer = Card.dma_channel != kNoDmaChannel ? DmaReachable() : 0;
  }
  ReadMixSettings();

  DisableInterrupts();
  SavedCardHandler = GetInterruptHandler(Card.irq_line);
  SetInterruptHandler(Card.irq_line, CardInterrupt);
  SavedMasterMask = In8(kMasterMaskPort);
  SavedSlaveMask = In8(kSlaveMaskPort);
  if (Card.irq_line >= 8) {
    Out8(kSlaveMaskPort, SavedSlaveMask & ~(1u << (Card.irq_line - 8)));
    Out8(kMasterMaskPort, SavedMasterMask & ~(1u << kCascadeLine));
  } else {
    Out8(kMasterMaskPort, SavedMasterMask & ~(1u << Card.irq_line));
  }
  EnableInterrupts();
  return true;
}

// Sets up a voice of the card to play from `address` on at one sample a frame.
static void SetUpVoice(uint8_t voice, uint32_t address, uint32_t end, uint16_t volume,
                       uint8_t pan) {
  SelectVoice(voice);
  Write8(kVoiceControl, kVoiceStopped);
  Write16(kFrequency, kUnity);
  WriteAddress(kStartHigh, address);
  WriteAddress(kEndHigh, end);
  WriteAddress(kCurrentHigh, address);
  Write16(kVolume, volume);
  Write8(kPan, pan);
}

void CardStart() {
  StartTracker(Player, kMixRateHz);
  MixTracker(Player, Mix[kMixVolume], Mix[kMixSeparation], Mix[kMixInterpolation],
             kMixAmplification);
  PlayerMuted = false;
  StartOutputTwin(Mix[kMixVolume], Mix[kMixSeparation], Mix[kMixInterpolation]);
  xmp_get_frame_info(Player.context, &CardInfo);
  LastBpm = GuardedBpm(CardInfo.bpm, 125);
  ScheduledSteps = 0;
  RenderedFrames = 0;
  SkippedFrames = 0;
  PlayedCount = 0;
  TimerSteps = 0;
  NextMarker = kFirstMarker;

  DisableInterrupts();
  // Out of reset, silent, with every voice stopped; then the two that sound and the markers.
  Write8(kReset, kResetAll);
  Write8(kReset, kRunOnly);
  Write8(kActiveVoices, static_cast<uint8_t>(0xC0 | (kVoiceCount - 1)));
  for (uint8_t voice = 0; voice < kVoiceCount; ++voice) {
    SetUpVoice(voice, kMarkerBase, kMarkerBase, kSilent, kCentre);
  }
  SetUpVoice(kLeftVoice, kLeftRing, kLeftRing + kRingFrames, kFullVolume, kHardLeft);
  SetUpVoice(kRightVoice, kRightRing, kRightRing + kRingFrames, kFullVolume, kHardRight);
  CardPlaying = true;
  for (uint64_t k = 0; k < kTicksAhead; ++k) RenderTick(0);
  FollowTempo();
  // The voices start together with the output, and the timer with them.
  for (uint8_t voice : {kLeftVoice, kRightVoice}) {
    SelectVoice(voice);
    Write8(kVoiceControl, kSixteenBit | kLoop);
  }
  Write8(kTimerControl, kTimer2Enable);
  Write8(kReset, kRunSounding);
  Out8(Card.base_port + kTimerSelectPort, kTimerRegister);
  Out8(Card.base_port + kTimerDataPort, kStartTimer2);
  EnableInterrupts();
}

static void StopCard() {
  Write8(kReset, kResetAll);  // the card ramps its voices down
  Out8(Card.base_port + kTimerSelectPort, kTimerRegister);
  Out8(Card.base_port + kTimerDataPort, 0);
  Write8(kTimerControl, 0);
}

void CardStop() {
  DisableInterrupts();
  StopCard();
  CardPlaying = false;
  EnableInterrupts();
}

void CardShutdown() {
  DisableInterrupts();
  StopCard();
  // Only the card's own line (and the cascade) go back to how they were.
  const uint8_t master = In8(kMasterMaskPort);
  const uint8_t slave = In8(kSlaveMaskPort);
  if (Card.irq_line >= 8) {
    const uint8_t bit = static_cast<uint8_t>(1u << (Card.irq_line - 8));
    const uint8_t cascade = static_cast<uint8_t>(1u << kCascadeLine);
    Out8(kSlaveMaskPort, (slave & ~bit) | (SavedSlaveMask & bit));
    Out8(kMasterMaskPort, (master & ~cascade) | (SavedMasterMask & cascade));
  } else {
    const uint8_t bit = static_cast<uint8_t>(1u << Card.irq_line);
    Out8(kMasterMaskPort, (master & ~bit) | (SavedMasterMask & bit));
  }
  SetInterruptHandler(Card.irq_line, SavedCardHandler);
  EnableInterrupts();
}
