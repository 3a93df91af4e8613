// Fuzz target: the module loader and the player on any file. The input is the module file; a
// program on a fresh machine loads it, plays it for a second of virtual time and stops. Inputs of
// odd length play through the sound card's driver, the others through the silent one. Every run
// must end either normally or with the loader's one line and exit code 3.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/MusicReset.h"
#include "tests/support/SongProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  ResetMusic();  // this program's load is its own
  testsupport::g_song_refreshes = 70;
  WriteScratchFile(testsupport::kSongFile, data, size);
  RunSettings settings;
  if (size % 2 == 1) settings.card = machine::SoundCardConfig{};
  settings.limit_ns = 10 * kSecond;
  const RunResult result =
      RunProgram(settings, &testsupport::LoadSongProgram, &testsupport::PlaySongProgram);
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
