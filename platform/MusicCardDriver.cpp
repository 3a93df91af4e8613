// The sound-card driver: 48 kHz stereo 16-bit from the player, one block per tick (through the
// output stage, MusicCardOutput.cpp, which keeps loud modules from clipping), queued on the card
// ahead of what is heard. The card's own timer paces the ticks at the song's tempo T: 2T/5
// ticks per second, the period rounded down to whole 320 us timer steps. Each block carries its
// tick's song position as a tag; the card interrupts when a tagged block begins to be heard, and
// only then does SongPosition move, so the scenes follow the sound, not the mixing.
//
// The card, at base port B (ULTRASND's first field) and IRQ line L (its fourth):
//   B+0x3 write  register select        B+0x4/B+0x5  data low/high byte (a write acts on high)
//   B+0x6 read   IRQ status: bit 0 timer fired, bit 1 a tagged block began to be heard; cleared
//   registers    0x41 control (1 run, 0 reset)   0x45 timer period in 320 us steps (0 stops)
//                0x50/0x51 block address low/high word   0x52 block frames
//                0x53 tag: queues the block (copied at once)   0x54 tag heard last (read)
//                0x55 frames queued, not yet played (read)
//                0x56-0x58 the mixing settings the card was fitted with (read; MixSettings.h)
//
// Frames per tick come from a running total: tick n ends at t_n, the sum of the periods so far,
// and gets floor(t_n * 48000) - floor(t_(n-1) * 48000) frames. The player is told the tick length
// before each tick through its tempo factor, from the tempo of the tick before; the one tick that
// changes the tempo comes out longer or shorter and the next tick makes up the difference.
//
// Three ticks are queued when playback starts, and each timer interrupt renders one more, so the
// card always holds at least two ticks: some 40 ms at tempo 125, time enough for interrupts that
// come late (the real clock, between a scene's safe points). A timer interrupt that finds less
// than two and a half ticks queued after its own renders up to two more; one that finds five or
// more waits for the next. On the virtual clock neither happens.
#include <algorithm>

#include "machine/Api.h"
#include "platform/InterruptPorts.h"
#include "platform/MixSettings.h"
#include "platform/MusicPlayer.h"
#include "platform/Services.h"

constexpr uint8_t kSelectPort = 0x3, kDataLowPort = 0x4, kDataHighPort = 0x5, kStatusPort = 0x6;
constexpr uint8_t kStatusTimer = 0x01, kStatusHeard = 0x02;
constexpr uint8_t kControlRegister = 0x41, kTimerRegister = 0x45;
constexpr uint8_t kAddressLowRegister = 0x50, kAddressHighRegister = 0x51;
constexpr uint8_t kFramesRegister = 0x52, kTagRegister = 0x53;
constexpr uint8_t kHeardRegister = 0x54, kQueuedRegister = 0x55, kMixRegister = 0x56;
constexpr uint16_t kControlRun = 1, kControlReset = 0;

static_assert(XMP_INTERP_NEAREST == 0 && XMP_INTERP_LINEAR == 1 && XMP_INTERP_SPLINE == 2,
              "kInterpolationNames numbers the modes as the player does");
constexpr uint32_t kBytesPerFrame = 4;   // two int16 samples
constexpr uint32_t kBlockFrames = 6400;  // room for the player's longest tick
constexpr int64_t kLongestTick = 6144;   // the player refuses longer ones (tempo 20 needs 5990)
constexpr int64_t kShortestTick = 16;    // the player divides by an eighth of the tick
constexpr uint64_t kTicksAhead = 3;      // queued at the start
constexpr int kExtraTicks = 2;           // at most this many more per timer interrupt

static CardPlace Card = {0, 0};
static uint32_t BlockAddress = 0;  // the DMA block, taken once per run
static InterruptHandler SavedCardHandler = nullptr;
static uint8_t SavedMasterMask = 0, SavedSlaveMask = 0;
static bool CardPlaying = false;
static int Mix[kMixSettingCount];  // as the card was fitted with them, within their limits

static uint64_t ScheduledSteps = 0;  // timer steps of all ticks rendered so far
static uint64_t RenderedFrames = 0;  // frames of all ticks rendered so far
static int LastBpm = 125;            // tempo of the tick rendered last
static uint16_t TimerSteps = 0;      // the period the card's timer runs at
static xmp_frame_info CardInfo;

void ResetCardDriver() {
  Card = {0, 0};
  BlockAddress = 0;
  SavedCardHandler = nullptr;
  CardPlaying = false;
}

// floor(2500000 / bpm / 320): the tick period in timer steps.
static uint16_t StepsForTempo(int bpm) { return static_cast<uint16_t>(15625 / (2 * bpm)); }
// floor(steps * 320 us * 48000 / s): the frames that fit in a run of timer steps.
static uint64_t FramesInSteps(uint64_t steps) { return steps * 384 / 25; }

static void WriteRegister(uint8_t reg, uint16_t value) {
  Out8(Card.base_port + kSelectPort, reg);
  Out8(Card.base_port + kDataLowPort, static_cast<uint8_t>(value & 0xFF));
  Out8(Card.base_port + kDataHighPort, static_cast<uint8_t>(value >> 8));
}

static uint16_t ReadRegister(uint8_t reg) {
  Out8(Card.base_port + kSelectPort, reg);
  const uint8_t low = In8(Card.base_port + kDataLowPort);
  const uint8_t high = In8(Card.base_port + kDataHighPort);
  return static_cast<uint16_t>(high << 8 | low);
}

// Plays one tick of the player and queues its sound, tagged with its position.
static void RenderTick() {
  const int64_t due = static_cast<int64_t>(FramesInSteps(ScheduledSteps + StepsForTempo(LastBpm)));
  const int64_t wanted =
      std::clamp<int64_t>(due - static_cast<int64_t>(RenderedFrames), kShortestTick, kLongestTick);
  // The player makes floor(rate * factor * 2.5 / bpm) frames; aim at the middle of the frame.
  const double factor = (static_cast<double>(wanted) + 0.5) * LastBpm / (kMixRateHz * 2.5);
  if (!PlayTrackerTick(Player, factor, CardInfo)) return;
  const uint32_t frames = std::min<uint32_t>(
      static_cast<uint32_t>(CardInfo.buffer_size) / kBytesPerFrame, kBlockFrames);
  ShapeTick(factor, CardInfo, frames, reinterpret_cast<int16_t*>(LinearPointer(BlockAddress)));
  WriteRegister(kAddressLowRegister, static_cast<uint16_t>(BlockAddress & 0xFFFF));
  WriteRegister(kAddressHighRegister, static_cast<uint16_t>(BlockAddress >> 16));
  WriteRegister(kFramesRegister, static_cast<uint16_t>(frames));
  WriteRegister(kTagRegister, TickPosition(CardInfo));
  LastBpm = CardInfo.bpm;
  ScheduledSteps += StepsForTempo(LastBpm);
  RenderedFrames += frames;
}

// Sets the card's timer to the tempo of the tick rendered last, when it differs. Writing the
// register starts the period afresh, so it is written only on a change.
static void FollowTempo() {
  const uint16_t steps = StepsForTempo(LastBpm);
  if (steps == TimerSteps) return;
  TimerSteps = steps;
  WriteRegister(kTimerRegister, TimerSteps);
}

static void CardInterrupt() {
  const uint8_t status = In8(Card.base_port + kStatusPort);
  if ((status & kStatusHeard) != 0) PublishPosition(ReadRegister(kHeardRegister));
  if ((status & kStatusTimer) != 0 && CardPlaying) {
    const uint64_t tick_frames = FramesInSteps(StepsForTempo(LastBpm));
    if (ReadRegister(kQueuedRegister) < (kTicksAhead + 2) * tick_frames) {
      RenderTick();
      for (int extra = 0; extra < kExtraTicks &&
                          2 * ReadRegister(kQueuedRegister) < (2 * kTicksAhead - 1) * tick_frames;
           ++extra) {
        RenderTick();
      }
      FollowTempo();
    }
  }
  EndInterrupt(Card.irq_line);
}

bool CardInit() {
  CardPlace place = {0, 0};
  if (!ParseCardPlace(FindDosVariable("ULTRASND"), place)) return false;
  Card = place;
  DisableInterrupts();
  WriteRegister(kControlRegister, kControlReset);
  // A card that answers has nothing queued and no interrupt pending after a reset; an empty port
  // reads 0xFF.
  const bool present = In8(Card.base_port + kStatusPort) == 0 && ReadRegister(kQueuedRegister) == 0;
  EnableInterrupts();
  if (!present) return false;
  if (BlockAddress == 0) {
    bool failed = false;
    const uint32_t address = AllocateBlock(kBlockFrames * kBytesPerFrame, failed);
    if (failed) return false;
    BlockAddress = address;
  }
  for (int k = 0; k < kMixSettingCount; ++k) {
    const MixSetting& setting = kMixSettings[k];
    const int value = ReadRegister(static_cast<uint8_t>(kMixRegister + k));
    Mix[k] = value >= setting.low && value <= setting.high ? value : setting.default_value;
  }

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

void CardStart() {
  StartTracker(Player, kMixRateHz);
  MixTracker(Player, Mix[kMixVolume], Mix[kMixSeparation], Mix[kMixInterpolation],
             kMixAmplification);
  StartOutputTwin(Mix[kMixVolume], Mix[kMixSeparation], Mix[kMixInterpolation]);
  xmp_get_frame_info(Player.context, &CardInfo);
  LastBpm = CardInfo.bpm > 0 ? CardInfo.bpm : 125;
  ScheduledSteps = 0;
  RenderedFrames = 0;
  TimerSteps = 0;

  DisableInterrupts();
  WriteRegister(kControlRegister, kControlReset);
  WriteRegister(kControlRegister, kControlRun);
  CardPlaying = true;
  for (uint64_t k = 0; k < kTicksAhead; ++k) RenderTick();
  FollowTempo();
  EnableInterrupts();
}

void CardStop() {
  DisableInterrupts();
  WriteRegister(kControlRegister, kControlReset);
  CardPlaying = false;
  EnableInterrupts();
}

void CardShutdown() {
  DisableInterrupts();
  WriteRegister(kControlRegister, kControlReset);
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
