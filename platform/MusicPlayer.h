// What the pieces of the music player share among themselves (not part of the music interface):
// the trackers and the loaded module's shape, the song-position tracker, the two
// drivers, and the look-ups in the DOS environment. Everything here runs on the presentation's
// thread: in the seven operations or in the driver's interrupt handler, never at once.
#pragma once

#include <xmp.h>

#include <cstdint>

// ---- The trackers -----------------------------------------------------------------------------
// Up to three tracker players play the loaded module side by side, each a Tracker
// (MusicTracker.cpp): the player, whose mix the card hears; the output stage's quiet twin
// (MusicCardOutput.cpp); and the position scout (MusicPosition.cpp), which mixes nothing. Without
// the card only the scout plays, and its ticks are the silent driver's. They load the same image
// with the same breaks clamped, start with each playback and stop with it, and each plays the same
// ticks in the same order, so that tick n of each is the same tick of the song: the driver's tick
// plays the player's tick n; the output stage plays the twin's tick n with the same tempo factor,
// though only once a tick of the player's mix needs it (it may stay behind until then); the scout
// plays up to a row ahead of the player. Nothing else moves a tracker.
struct Tracker {
  xmp_context context = nullptr;  // made at its first load, kept for the whole run
  bool loaded = false;            // the current module is in it
  bool playing = false;           // between StartTracker and StopTracker
};
extern Tracker Player, Twin, Scout;
constexpr int kUnheardRate = 8000;  // for a mix nobody hears: any rate moves the song alike

// Loads `image` into the tracker, with the sample data or without, and clamps its breaks; false
// when memory runs out or the player refuses the module (a context of null: the memory).
bool LoadTracker(Tracker& tracker, const uint8_t* image, long size, bool samples);
// Starts a loaded tracker at `rate` frames per second; false when it cannot start.
bool StartTracker(Tracker& tracker, int rate);
// The mixing settings of a started tracker.
void MixTracker(Tracker& tracker, int volume, int separation, int interpolation, int amplification);
// Plays one tick (at `tempo_factor` when it is above 0) and reads its frame info; false when the
// tracker is not playing or refuses the tick.
bool PlayTrackerTick(Tracker& tracker, double tempo_factor, xmp_frame_info& info);
void StopTracker(Tracker& tracker);
void ReleaseTracker(Tracker& tracker);  // stops it and lets the module go
void ForgetTracker(Tracker& tracker);   // and the context with it

extern bool ModuleLoaded;     // a module is in the trackers
extern bool Playing;          // between StartPlayback and StopPlayback
extern uint8_t OrderCount;    // entries of the order list as SongPosition counts them
extern uint8_t ChannelCount;  // channels of the loaded module

// The driver in use: the card only when InitDriver could prepare it.
enum : uint8_t { kSilentDriver = 0, kCardDriver = 1 };
extern uint8_t SelectedDriver;  // as SelectDriver left it
extern uint8_t ActiveDriver;    // as InitDriver left it

// Points every pattern break past the last row of a loaded module at the last row.
void ClampBreaks(const xmp_module& module);

// Ends the program for a module that cannot be loaded: the demo's handler if one is set, else one
// line on standard error and kModuleFailureExit. Does not return.
[[noreturn]] void FailModuleLoad(const char* name, const char* reason);

// ---- Song position ------------------------------------------------------------------------------
// A song position as one word: order index in the high byte, row in the low byte.
inline uint16_t PositionWord(uint8_t order, uint8_t row) {
  return static_cast<uint16_t>(order << 8 | row);
}
// The scout's own state, put back at the start of each playback.
void ResetPositionTracker();
// The position to show for the tick the player has just played (its frame info).
uint16_t TickPosition(const xmp_frame_info& info);
// The silent driver's tick, which has no player of its own: plays the scout's tick as the
// player's and gives the position to show for it.
uint16_t SilentTickPosition();
// Writes SongPosition: the order index, then the row.
void PublishPosition(uint16_t position);

// ---- DOS environment ----------------------------------------------------------------------------
// The value of variable `name` in the program's DOS environment block, or null when it is absent.
const char* FindDosVariable(const char* name);

// The card's place, from ULTRASND ("240,5,5,11,11": base port in hex, then DMA channels, then the
// IRQ lines in decimal; the first IRQ line is the card's, the first DMA channel its playback's,
// kNoDmaChannel when it names none the PC has).
constexpr uint8_t kNoDmaChannel = 0xFF;
struct CardPlace {
  uint16_t base_port;
  uint8_t irq_line;
  uint8_t dma_channel;
};
bool ParseCardPlace(const char* value, CardPlace& place);

// ---- Drivers ------------------------------------------------------------------------------------
// Each step of the seven operations, per driver. What each one touches is told where it is
// defined.
bool CardInit();
void CardStart();
void CardStop();
void CardShutdown();

void SilentStart();
void SilentStop();

// The card driver's output stage (MusicCardOutput.cpp): StartOutputTwin starts the twin beside
// the started player at the player's settings; ShapeTick plays the twin's tick at the same tempo
// factor and gives the card's samples for the tick the player has just played (its frame info):
// the player's own buffer when it leaves them as they are, else `out`, where it wrote them.
void StartOutputTwin(int volume, int separation, int interpolation);
const int16_t* ShapeTick(double tempo_factor, const xmp_frame_info& info, uint32_t frames,
                         int16_t* out);
// For tests: the twin plays every tick at its volume, as it did before it learnt to stay behind.
extern bool TwinOnEveryTick;

// For tests that run several machines in one process: forgets every machine-bound address.
void ResetCardDriver();
void ResetSilentDriver();
void ResetLoader();
