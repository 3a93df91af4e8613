// A program for the stand-in PC that loads song.s3m from its data folder through the music
// service, plays it with the driver the DOS environment selects for a number of display refreshes,
// and stops. The module loader's tests and its fuzz target run it on modules of every shape.
#pragma once

namespace testsupport {

constexpr const char* kSongFile = "song.s3m";

// How many refreshes PlaySongProgram plays for.
extern int g_song_refreshes;

void LoadSongProgram();
void PlaySongProgram();

}  // namespace testsupport
