// The data a whole show reads, for runs in process and of the built program: the resource file
// the build generated and two small songs. The first song passes every order the scenes wait for
// in about 22 seconds (34 orders of 32 rows at one tick a row), so a run with a key at 28 s goes
// through all nine scenes; the second song is one short order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/Machine.h"

namespace testsupport {

constexpr machine::TimeNs kSecond = 1'000'000'000ull;
// Scene 9 has begun well before this moment of a run with these files.
constexpr machine::TimeNs kFinaleReachedNs = 27 * kSecond;

std::vector<uint8_t> ShowFirstSong();
std::vector<uint8_t> ShowSecondSong();
// The data folder the build generated (quorvint.dat, quorvint.s3m, dravok.s3m), and its
// resource file.
std::filesystem::path BuiltDataDir();
std::vector<uint8_t> BuiltResourceFile();
// The closing text as the console shows it (without the "$").
std::string ClosingText();

// The three files a show reads; a missing one is left out of the data folder.
struct ShowFiles {
  std::optional<std::vector<uint8_t>> resource = BuiltResourceFile();
  std::optional<std::vector<uint8_t>> first_song = ShowFirstSong();
  std::optional<std::vector<uint8_t>> second_song = ShowSecondSong();
  bool card = false;                          // the sound card fitted at its usual place
  std::vector<std::string> environment = {};  // the rest of the DOS environment
};

// Writes the files of `files` into `dir`.
void WriteDataDir(const std::filesystem::path& dir, const ShowFiles& files = {});

}  // namespace testsupport
