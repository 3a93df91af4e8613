// The silent driver: the song advances on IRQ 0, with the interval timer's channel 0 set to
// divisor 23863 (1193182 / 23863 = 50.001 ticks per second) whatever the song's tempo, and nothing
// is heard. It has no player of its own: each tick plays the position scout's tick as the song's
// (MusicPosition.cpp) and shows its position at once.
//   0x43        timer mode: 0x36 = channel 0, low byte then high byte, square wave
//   0x40        channel 0 divisor, low byte then high byte (0 = 65536, the power-on rate)
//
// The BIOS tick is chained: the handler that IRQ 0 had before is called whenever the ticks add up
// to one of its own (every 65536 timer counts), so the time of day keeps running at its usual
// 18.2 Hz while the music plays; that handler then ends the interrupt, otherwise this one does.
// StopPlayback puts back the power-on divisor and that handler.
#include "machine/Api.h"
#include "platform/InterruptPorts.h"
#include "platform/MusicPlayer.h"

constexpr int kTimerLine = 0;
constexpr uint16_t kTimerModePort = 0x43;
constexpr uint16_t kTimerChannel0Port = 0x40;
constexpr uint8_t kChannel0SquareWave = 0x36;
constexpr uint16_t kSilentDivisor = 23863;
constexpr uint32_t kBiosTickCounts = 65536;

static InterruptHandler SavedTimerHandler = nullptr;
static uint32_t BiosCounts = 0;  // timer counts since the last chained BIOS tick

void ResetSilentDriver() {
  SavedTimerHandler = nullptr;
  BiosCounts = 0;
}

static void SetTimerDivisor(uint16_t divisor) {
  Out8(kTimerModePort, kChannel0SquareWave);
  Out8(kTimerChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
  Out8(kTimerChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

static void SilentTick() {
  PublishPosition(SilentTickPosition());
  BiosCounts += kSilentDivisor;
  if (BiosCounts >= kBiosTickCounts) {
    BiosCounts -= kBiosTickCounts;
    if (SavedTimerHandler != nullptr) {
      SavedTimerHandler();  // ends the interrupt itself
      return;
    }
  }
  EndInterrupt(kTimerLine);
}

void SilentStart() {
  DisableInterrupts();
  SavedTimerHandler = GetInterruptHandler(kTimerLine);
  BiosCounts = 0;
  SetInterruptHandler(kTimerLine, SilentTick);
  SetTimerDivisor(kSilentDivisor);
  EnableInterrupts();
}

void SilentStop() {
  DisableInterrupts();
  SetTimerDivisor(0);
  SetInterruptHandler(kTimerLine, SavedTimerHandler);
  EnableInterrupts();
}
