// The seven music operations and SongPosition. Each operation hands its step to the driver in
// use. What each step does:
//
// DetectSoundDevice: looks for ULTRASND in the program's DOS environment.
// SelectDriver: remembers the choice.
// InitDriver: card: reads ULTRASND, resets the card, takes its DMA block (once per run) and the
//   mixing settings the card holds, installs the card's interrupt handler and unmasks its line;
//   when any of that fails the silent driver takes over, so the song still moves. Silent: nothing.
// LoadModule: reads and checks the file and hands it, without samples, to the position tracker's
//   scout and, for the card, to the player and the twin; leaves SongPosition as it is.
// StartPlayback: starts the scout. Card: starts the player and the twin, queues three ticks of
//   sound and starts the card's timer at the song's tempo. Silent (the scout is its player): saves
//   the IRQ 0 handler, installs its own and sets the interval timer to 50.001 ticks per second.
// StopPlayback: card: resets the card (timer stopped, queue cleared, output faded out over 5 ms).
//   Silent: puts back the power-on divisor and the saved IRQ 0 handler.
// ShutdownDriver: stops playback if it still runs. Card: masks the card's line again and puts back
//   the interrupt handler it replaced. Silent: nothing more.
//
// StopPlayback without a StartPlayback before it, and ShutdownDriver without InitDriver, change
// nothing. SongPosition is written only by the driver's tick (and by the finale itself).
#include "platform/Music.h"

#include <cstdio>

#include "machine/Api.h"
#include "platform/MusicPlayer.h"
#include "platform/MusicReset.h"
#include "platform/Services.h"

SongPositionBytes SongPosition = {0, 0};

bool ModuleLoaded = false;
bool Playing = false;
uint8_t OrderCount = 0;
uint8_t ChannelCount = 0;
uint8_t SelectedDriver = kSilentDriver;
uint8_t ActiveDriver = kSilentDriver;

static bool DriverReady = false;  // between InitDriver and ShutdownDriver
static ModuleFailureHandler FailureHandler = nullptr;

// Observers (the recorder's trace) read the position under this name.
static void NameSongPosition() { RegisterSymbol("SongPosition", &SongPosition, 2); }

uint8_t DetectSoundDevice() {
  NameSongPosition();
  return FindDosVariable("ULTRASND") != nullptr ? 1 : 0;
}

void SelectDriver(uint8_t driver) {
  NameSongPosition();
  SelectedDriver = driver == kCardDriver ? kCardDriver : kSilentDriver;
}

bool InitDriver() {
  if (DriverReady) ShutdownDriver();
  ActiveDriver = kSilentDriver;
  bool prepared = true;
  if (SelectedDriver == kCardDriver) {
    prepared = CardInit();
    if (prepared) ActiveDriver = kCardDriver;
  }
  DriverReady = true;
  return prepared;
}

void StartPlayback() {
  NameSongPosition();
  if (!ModuleLoaded) return;
  if (Playing) StopPlayback();
  ResetPositionTracker();
  StartTracker(Scout, kUnheardRate);
  if (ActiveDriver == kCardDriver) {
    CardStart();
  } else {
    SilentStart();
  }
  Playing = true;
}

void StopPlayback() {
  if (!Playing) return;
  if (ActiveDriver == kCardDriver) {
    CardStop();
  } else {
    SilentStop();
  }
  Playing = false;
  StopTracker(Player);
  StopTracker(Twin);
  StopTracker(Scout);
}

void ShutdownDriver() {
  if (!DriverReady) return;
  StopPlayback();
  if (ActiveDriver == kCardDriver) CardShutdown();
  ActiveDriver = kSilentDriver;
  DriverReady = false;
}

void SetModuleFailureHandler(ModuleFailureHandler handler) { FailureHandler = handler; }

[[noreturn]] void FailModuleLoad(const char* name, const char* reason) {
  // The driver goes first, so that whatever ends the program finds the interrupts as they were.
  ShutdownDriver();
  static char message[160];
  std::snprintf(message, sizeof message, "quorvint: cannot load %s: %s", name, reason);
  if (FailureHandler != nullptr) FailureHandler(message);
  PrintError(message);
  ExitProgram(kModuleFailureExit);
}

void ResetMusic() {
  ForgetTracker(Player);
  ForgetTracker(Twin);
  ForgetTracker(Scout);
  ResetPositionTracker();
  ModuleLoaded = false;
  Playing = false;
  OrderCount = 0;
  ChannelCount = 0;
  SelectedDriver = kSilentDriver;
  ActiveDriver = kSilentDriver;
  DriverReady = false;
  FailureHandler = nullptr;
  SongPosition.OrderIndex = 0;
  SongPosition.Row = 0;
  ResetCardDriver();
  ResetSilentDriver();
  ResetLoader();
}
