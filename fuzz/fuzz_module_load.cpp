// Fuzz target: the module loader and the player on any file. The input is the module file; a
// program on a fresh machine loads it, plays it for a second of virtual time and stops. Inputs of
// odd length play through the sound card's driver, the others through the silent one. Every run
// must end either normally or with the loader's one line and exit code 3.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/MusicReset.h"
#include "platform/Services.h"

namespace {

const char* g_name = nullptr;

void LoadSongProgram() {
  PlaceServices();
  g_name = reinterpret_cast<const char*>(PlaceStatic(9, "song.s3m"));
}

void PlaySongProgram() {
  SelectDriver(DetectSoundDevice());
  InitDriver();
  LoadModule(g_name);
  StartPlayback();
  for (int i = 0; i < 70; ++i) WaitRetrace();
  StopPlayback();
  ShutdownDriver();
  ExitProgram(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  ResetMusic();  // this program's load is its own
  WriteScratchFile("song.s3m", data, size);
  RunSettings settings;
  if (size % 2 == 1) settings.environment = {"ULTRASND=240,5,5,11,11"};
  settings.limit_ns = 10 * kSecond;
  const RunResult result = RunProgram(settings, &LoadSongProgram, &PlaySongProgram);
  if (result.exit_code == 0) {
    if (!result.errors.empty()) Finding("played, but said: " + result.errors);
    return 0;
  }
  const std::string line = "quorvint: cannot load song.s3m: ";
  if (result.exit_code != 3 || result.errors.rfind(line, 0) != 0 ||
      result.errors.find('\n') != result.errors.size() - 1) {
    Finding("ended with code " + std::to_string(result.exit_code) + ": " + result.errors);
  }
  return 0;
}
