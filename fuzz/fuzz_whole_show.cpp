// Fuzz target: the whole show under everything a viewer's machine may throw at it. The input
// chooses, in order (missing bytes read as zero):
//   byte 0         bit 0: the sound card fitted (else the silent driver); bits 1-2: the pacing,
//                  0 fixed at 20 frames a second, 1 fixed at 5 + byte 1 % 96, 2 the display's
//                  refresh, 3 fixed at 35; bits 3-5: the card's place and mixing settings
//                  (kCards);
//   byte 1         the frame rate for pacing 1;
//   byte 2         bits 0-1: how many keys are pressed besides the last one (0 to 3); bits 2-3:
//                  a run-up to a starting point as the window makes one (0 none, 1 a time of
//                  1.5 s times bits 4-7, 2 the song position order 2 * bits 4-7, 3 scene
//                  1 + bits 4-7 % 9);
//   then 2 bytes a key: its moment in units of 10 ms, little-endian, modulo the show's 12 s (with
//                  a run-up: after the refresh that ends it);
//   a byte         bits 0-2: how many changes are made to the two songs (0 to 7);
//   then 4 bytes a change: bit 0 the song (the first, or the finale's), bits 1-2 the change
//                  (0 set a byte, 1 flip bits of it, 2 cut the file there, 3 set a byte to 0xFF),
//                  2 bytes the offset (modulo the song's size), 1 byte the value;
//   the rest       quorvint.dat: 3 bytes of length (modulo 2^20, so shorter, exactly as long
//                  and longer than the 777296 bytes the scenes read), then its content, repeated
//                  as often as the length needs (none: all zeros).
// A last key comes at 12 s (with a run-up, 12 s after it ends, and one at 30 s in any case).
// Whatever the input, the show must end by itself or at a key, with the closing text, or at the
// loader's refusal of a damaged song (its one line, exit code 3); never keep running more than
// 5 s after the first key the program could see. With whole songs, 20 frames a second or more
// and no key before 9 s, it must also reach the finale; with a run-up, whole songs and 20 frames a
// second or more, the run-up must be over within 10 s of the finale's start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/ResourceLayout.h"
#include "control/DemoSequence.h"
#include "fuzz/FuzzSupport.h"
#include "hosts/common/When.h"

namespace {

using fuzzsupport::kSecond;
using machine::TimeNs;

constexpr TimeNs kLastKeyNs = 12 * kSecond;
// With a run-up: a key at this moment whatever happens, and the run-up over by then.
constexpr TimeNs kRunUpKeyNs = 30 * kSecond;
constexpr TimeNs kRunUpOverNs = 25 * kSecond;

// The card's places and the listener's mixing settings (a value out of range leaves the program's
// own choice).
constexpr uint16_t kUnset = machine::SoundCardConfig::kUnsetMixer;
const machine::SoundCardConfig kCards[8] = {
    {},
    {0x220, 1, 5, {kUnset, kUnset, kUnset}},
    {0x260, 7, 15, {kUnset, kUnset, kUnset}},
    {0x210, 0, 3, {kUnset, kUnset, kUnset}},
    {0x240, 5, 11, {0, 0, 0}},
    {0x240, 5, 11, {100, 100, 1}},
    {0x240, 5, 11, {200, 0xFFFE, 9}},
    {0x250, 3, 9, {50, kUnset, 2}},
};
constexpr TimeNs kKeyGraceNs = 5 * kSecond;  // a key seen must end the show within this
constexpr int kLoaderExit = 3;

// The input read from the front, as zeros once it runs out.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  const uint8_t* rest() const { return data_ + std::min(at_, size_); }
  size_t rest_size() const { return size_ - std::min(at_, size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Show {
  fuzzsupport::RunSettings settings;
  std::vector<uint8_t> songs[2];
  bool songs_whole = true;
  std::vector<uint8_t> resource;
};

std::vector<uint8_t> ResourceFileFrom(const uint8_t* data, size_t size) {
  if (size < 3) return std::vector<uint8_t>(data, data + size);
  const size_t length = (data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF;
  std::vector<uint8_t> file(length, 0);
  const size_t content = size - 3;
  if (content > 0) {
    for (size_t i = 0; i < length; ++i) file[i] = data[3 + i % content];
  }
  return file;
}

Show ShowFrom(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  Show show;
  Reader in(data, size);
  const uint8_t choice = in.Byte();
  const uint8_t fps = in.Byte();
  if (choice & 1) show.settings.card = kCards[(choice >> 3) & 7];
  switch ((choice >> 1) & 3) {
    case 0:
      show.settings.pacing = {machine::PaceMode::kFixed, 20};
      break;
    case 1:
      show.settings.pacing = {machine::PaceMode::kFixed, 5u + fps % 96u};
      break;
    case 2:
      show.settings.pacing = {machine::PaceMode::kVsync, 70};
      break;
    default:
      show.settings.pacing = {machine::PaceMode::kFixed, 35};
      break;
  }
  const uint8_t key_byte = in.Byte();
  const int keys = key_byte & 3;
  const uint8_t run_up_value = key_byte >> 4;
  switch ((key_byte >> 2) & 3) {
    case 1:
      show.settings.run_up =
          hosts::When{hosts::When::Kind::kTime, run_up_value * 1'500'000'000ull, 0, 0, 0};
      break;
    case 2:
      show.settings.run_up =
          hosts::When{hosts::When::Kind::kPosition, 0, uint8_t(2 * run_up_value), 0, 0};
      break;
    case 3:
      show.settings.run_up = hosts::When{hosts::When::Kind::kScene, 0, 0, 0,
                                         uint8_t(1 + run_up_value % hosts::kSceneCount)};
      break;
    default:
      break;
  }
  std::vector<TimeNs>& key_list =
      show.settings.run_up ? show.settings.keys_after_run_up_ns : show.settings.keys_ns;
  for (int k = 0; k < keys; ++k) key_list.push_back(in.Word() * 10'000'000ull % kLastKeyNs);
  key_list.push_back(kLastKeyNs);
  std::sort(key_list.begin(), key_list.end());
  if (show.settings.run_up) show.settings.keys_ns = {kRunUpKeyNs};
  show.songs[0] = ShortShowFirstSong();
  show.songs[1] = ShortShowSecondSong();
  const int changes = in.Byte() & 7;
  for (int c = 0; c < changes; ++c) {
    const uint8_t what = in.Byte();
    const uint16_t offset = in.Word();
    const uint8_t value = in.Byte();
    std::vector<uint8_t>& song = show.songs[what & 1];
    if (song.empty()) continue;
    const size_t at = offset % song.size();
    switch ((what >> 1) & 3) {
      case 0:
        song[at] = value;
        break;
      case 1:
        song[at] ^= value;
        break;
      case 2:
        song.resize(at);
        break;
      default:
        song[at] = 0xFF;
        break;
    }
    show.songs_whole = false;
  }
  show.resource = ResourceFileFrom(in.rest(), in.rest_size());
  show.settings.limit_ns = (show.settings.run_up ? kRunUpKeyNs : kLastKeyNs) + kKeyGraceNs;
  return show;
}

fuzzsupport::RunResult RunShow(const Show& show, bool hash_screens) {
  using namespace fuzzsupport;
  WriteScratchFile("quorvint.s3m", show.songs[0]);
  WriteScratchFile("dravok.s3m", show.songs[1]);
  WriteScratchFile("quorvint.dat", show.resource);
  RunSettings settings = show.settings;
  settings.hash_screens = hash_screens;
  return RunProgram(settings, &LoadProgram, &DemoMain);
}

void CheckShow(const Show& show, const fuzzsupport::RunResult& result) {
  using namespace fuzzsupport;
  if (result.exit_code == kLoaderExit && !show.songs_whole) {
    const bool one_line = result.errors.rfind("quorvint: cannot load ", 0) == 0 &&
                          result.errors.find('\n') == result.errors.size() - 1;
    if (!one_line) Finding("the loader refused a song with more than its line: " + result.errors);
    return;
  }
  if (result.exit_code != 0 || !result.errors.empty()) {
    Finding("the show ended with code " + std::to_string(result.exit_code) + ": " + result.errors);
  }
  if (result.console != ClosingText()) Finding("the closing text is not what was printed");
  // Every key pressed, in time order: those after the run-up from the refresh that ended it.
  std::vector<TimeNs> keys = show.settings.keys_ns;
  if (result.run_up_over_ns) {
    for (TimeNs after : show.settings.keys_after_run_up_ns) {
      keys.push_back(*result.run_up_over_ns + after);
    }
  }
  std::sort(keys.begin(), keys.end());
  // The first key the program could see ends the show soon after.
  TimeNs first_key = keys.back();
  for (TimeNs key : keys) {
    if (result.keyboard_ready_ns && key >= *result.keyboard_ready_ns) {
      first_key = key;
      break;
    }
  }
  if (result.last_refresh_ns > first_key + kKeyGraceNs) {
    Finding("the show went on " + std::to_string((result.last_refresh_ns - first_key) / 1'000'000) +
            " ms after a key at " + std::to_string(first_key / 1'000'000) + " ms");
  }
  const bool fast_enough =
      show.settings.pacing.mode == machine::PaceMode::kVsync || show.settings.pacing.fps >= 20;
  if (show.settings.run_up) {
    // The run-up ends, at the point or given up in the last scene, whatever the point; keys
    // before its end are none, so the show cannot have ended first.
    if (show.songs_whole && fast_enough &&
        (!result.run_up_over_ns || *result.run_up_over_ns > kRunUpOverNs)) {
      Finding("the run-up to " + hosts::WhenText(*show.settings.run_up) + " was not over by " +
              std::to_string(kRunUpOverNs / 1'000'000) + " ms");
    }
    // A time reached is that time or later.
    if (result.run_up_over_ns && !result.run_up_gave_up &&
        show.settings.run_up->kind == hosts::When::Kind::kTime &&
        *result.run_up_over_ns < show.settings.run_up->time_ns) {
      Finding("the run-up to " + hosts::WhenText(*show.settings.run_up) + " ended early");
    }
    return;
  }
  // (A key before the handler was seen in place may have been taken or not: none may come early.)
  if (show.songs_whole && fast_enough && show.settings.keys_ns.front() >= kShortShowKeyNs &&
      (!result.finale_opened_ns || *result.finale_opened_ns >= kShortShowKeyNs)) {
    Finding("the show did not reach the finale before the key: " +
            (result.finale_opened_ns ? std::to_string(*result.finale_opened_ns)
                                     : std::string("never")));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Show show = ShowFrom(data, size);
  CheckShow(show, RunShow(show, false));
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace fuzzsupport;
  // Program load starts every show afresh: two shows on the same input in this process show the
  // same.
  std::vector<uint8_t> input(4, 0);  // the silent driver, 20 frames a second, no key, no change
  const uint32_t length = kResourceFileBytes;
  input.insert(input.end(), {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)});
  for (int i = 0; i < 4096; ++i) input.push_back(static_cast<uint8_t>(i * 131 + (i >> 9)));
  const Show show = ShowFrom(input.data(), input.size());
  const RunResult first = RunShow(show, true);
  CheckShow(show, first);
  const RunResult second = RunShow(show, true);
  if (second.screens != first.screens) Finding("a second show in the process shows otherwise");
  return 0;
}
