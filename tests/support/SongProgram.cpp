// The song-playing program of SongProgram.h.
#include "tests/support/SongProgram.h"

#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/Services.h"

namespace testsupport {

int g_song_refreshes = 140;

namespace {
const char* g_name = nullptr;
}  // namespace

void LoadSongProgram() {
  PlaceServices();
  // Nine bytes hold the eight characters of "song.s3m" and the closing zero. PlaySongProgram
  // passes g_name on to LoadModule, so this has to run first.
  g_name = reinterpret_cast<const char*>(PlaceStatic(9, kSongFile));
}

void PlaySongProgram() {
  SelectDriver(DetectSoundDevice());
  InitDriver();
  LoadModule(g_name);
  StartPlayback();
  // The count is read while playing, so set it before the run.
  for (int i = 0; i < g_song_refreshes; ++i) WaitRetrace();
  StopPlayback();
  ShutdownDriver();
  ExitProgram(0);
}

}  // namespace testsupport
