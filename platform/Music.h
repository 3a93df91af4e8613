// The music playback interface: a tracker player for S3M modules behind two drivers, the wavetable
// sound card and a silent one that still advances the song. The scenes are timed by SongPosition,
// which the player's tick handler writes and the scenes read between frames.
#pragma once

#include <cstdint>

struct SongPositionBytes {
  volatile uint8_t OrderIndex;  // counts the order list with 254s dropped, cut before the first 255
  volatile uint8_t Row;         // 0 to 63
};
extern SongPositionBytes SongPosition;  // both 0 at program start

uint8_t DetectSoundDevice();        // 1 when the DOS environment holds ULTRASND, else 0
void SelectDriver(uint8_t driver);  // 1 the sound card, 0 silent
bool InitDriver();                  // false when the card cannot be prepared; callers do not look
// Reads the module through the file service (replacing the current file). Does not return when the
// module cannot be loaded: it prints one line naming the file and the reason and ends the program
// with kModuleFailureExit.
void LoadModule(const char* name);
constexpr uint8_t kModuleFailureExit = 3;
void StartPlayback();
void StopPlayback();
void ShutdownDriver();

// What LoadModule does when it cannot load a module, in place of ending the program itself: set by
// the demo sequence so that a failure in the finale restores the display and keyboard first. Gets
// the message line; must not return.
using ModuleFailureHandler = void (*)(const char* message);
void SetModuleFailureHandler(ModuleFailureHandler handler);
