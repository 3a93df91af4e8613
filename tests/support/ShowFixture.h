// What the reliability tests share: small data files made in code and a whole run of the show on
// the virtual clock. The first song passes every order the scenes wait for in about 22 seconds
// (34 orders of 32 rows at one tick a row), so a run with a key at 28 s goes through all nine
// scenes; the second song is one short order. The resource file is the one the build generates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "tests/support/MachineRun.h"

namespace reliability {

constexpr machine::TimeNs kSecond = 1'000'000'000ull;
// Scene 9 has begun well before this moment of a run with the files below.
constexpr machine::TimeNs kFinaleReachedNs = 27 * kSecond;

std::vector<uint8_t> FirstSong();
std::vector<uint8_t> SecondSong();
// The resource file the build wrote into the data folder.
std::vector<uint8_t> ResourceFile();
// The closing text as the console shows it (without the "$").
std::string ClosingText();

// The three files a show reads; a missing one is left out of the data folder.
struct ShowFiles {
  std::optional<std::vector<uint8_t>> resource = ResourceFile();
  std::optional<std::vector<uint8_t>> first_song = FirstSong();
  std::optional<std::vector<uint8_t>> second_song = SecondSong();
  std::vector<std::string> environment;  // the DOS environment ("ULTRASND=..." for the card)
};

// What a whole show left behind.
struct ShowOutcome {
  int exit_code = -1;
  std::string console;
  std::string errors;
  std::optional<machine::TimeNs> finale_opened_ns;  // when dravok.s3m was opened
  machine::TimeNs last_refresh_ns = 0;
  bool graphics_shown = false;     // the display was switched to mode 0x13 at some time
  uint8_t mode_at_exit = 0x03;     // the mode the display was left in
  bool keyboard_restored = false;  // line 1 has its power-on handler again
  size_t refreshes = 0;
  uint64_t screens = 0;  // a hash over every refresh's hash
};

// Runs LoadProgram and DemoMain with these files, pressing Esc at `key_ns`.
ShowOutcome RunShow(const ShowFiles& files, machine::TimeNs key_ns);

// Writes `bytes` to `path`, replacing it.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A data folder with the three files of ShowFiles (for runs of the program itself).
void WriteDataDir(const std::filesystem::path& dir, const ShowFiles& files = {});

}  // namespace reliability
