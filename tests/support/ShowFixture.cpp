// The whole show's data files (ShowFixture.h).
#include "tests/support/ShowFixture.h"

#include "control/EndText.h"
#include "tests/support/Files.h"
#include "tests/support/TestSongs.h"

namespace testsupport {
namespace {

// A note every eight rows, one semitone higher each time; the pattern ends after `rows` rows.
std::vector<uint8_t> Song(int orders, int rows, uint8_t speed) {
  s3m::Module module = SquareSong(
      {.title = "reliability", .channels = 4, .speed = speed, .amplitude = 6000, .period = 64});
  // Notes fall on rows 0, 8, 16 and so on. With fewer than 64 rows, PhrasePattern puts the break
  // in the last of them, on channel 1, so it cannot overwrite a note.
  module.patterns.push_back(
      PhrasePattern(module.channels, {.rows = rows, .every = 8, .rising = true}));
  module.orders = OrderList({}, 0, orders);
  return s3m::Write(module);
}

}  // namespace

// 34 orders of 32 rows at one tick a row are 1088 ticks. SquareSong leaves the tempo at 125, which
// is 50 ticks a second, so the song lasts about 21.8 s.
std::vector<uint8_t> ShowFirstSong() { return Song(34, 32, 1); }
std::vector<uint8_t> ShowSecondSong() { return Song(1, 64, 6); }

std::filesystem::path BuiltDataDir() { return QUORVINT_DATA_DIR; }

std::vector<uint8_t> BuiltResourceFile() {
  // Read from disk on the first call only; callers get their own copy and may change it.
  static const std::vector<uint8_t> bytes = ReadBytes(BuiltDataDir() / "quorvint.dat");
  return bytes;
}

std::string ClosingText() {
  const std::string block(EndTextBlock.begin(), EndTextBlock.end());
  return block.substr(0, block.find('$'));
}

void WriteDataDir(const std::filesystem::path& dir, const ShowFiles& files) {
  if (files.resource) WriteBytes(dir / "quorvint.dat", *files.resource);
  if (files.first_song) WriteBytes(dir / "quorvint.s3m", *files.first_song);
  if (files.second_song) WriteBytes(dir / "dravok.s3m", *files.second_song);
}

}  // namespace testsupport
