// What the pieces of the music player share among themselves (not part of the music interface):
// the tracker player's context and the loaded module's shape, the song-position tracker, the two
// drivers, and the look-ups in the DOS environment. Everything here runs on the presentation's
// thread: in the seven operations or in the driver's interrupt handler, never at once.
#pragma once

#include <xmp.h>

#include <cstdint>

// ---- The player ---------------------------------------------------------------------------------
extern xmp_context Player;    // made at the first load, kept for the whole run
extern bool ModuleLoaded;     // a module is in the player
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
// The tracker plays a copy of the module of its own (see MusicPosition.cpp): loaded with each
// module (false when memory runs out), started before the first tick of a playback, stopped with
// it, and released for good by the program's reset.
bool LoadPositionTracker(const uint8_t* image, long size);
void ResetPositionTracker();
void StopPositionTracker();
void ReleasePositionTracker();
void ForgetPositionTracker();
// The position to show for the tick the player has just played (its frame info).
uint16_t TickPosition(const xmp_frame_info& info);
// Writes SongPosition: the order index, then the row.
void PublishPosition(uint16_t position);

// ---- DOS environment ----------------------------------------------------------------------------
// The value of variable `name` in the program's DOS environment block, or null when it is absent.
const char* FindDosVariable(const char* name);

// The card's place, from ULTRASND ("240,5,5,11,11": base port in hex, then DMA channels, then the
// IRQ lines in decimal; the first IRQ line is the card's).
struct CardPlace {
  uint16_t base_port;
  uint8_t irq_line;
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

// The card driver's output stage (MusicCardOutput.cpp): a quiet twin of the player, loaded with
// each module while the card is in use (false when memory runs out) and started and stopped with
// the player, and ShapeTick, which plays the twin's tick at the same tempo factor and writes the
// card's samples for the tick the player has just played (its frame info) into `out`.
bool LoadOutputTwin(const uint8_t* image, long size);
void StartOutputTwin(int volume, int separation, int interpolation);
void StopOutputTwin();
void ReleaseOutputTwin();
void ForgetOutputTwin();
void ShapeTick(double tempo_factor, const xmp_frame_info& info, uint32_t frames, int16_t* out);

// For tests that run several machines in one process: forgets every machine-bound address.
void ResetCardDriver();
void ResetSilentDriver();
void ResetLoader();
