// What the music tests share: small modules built in code, and a program that loads one module,
// plays it on the stand-in PC for a while of virtual time and writes down SongPosition after every
// interrupt. A test describes the run in a Script, runs it with PlayMusic and reads the Outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/Machine.h"
#include "tests/support/MachineRun.h"
#include "tools/s3m/S3mWriter.h"

namespace musictest {

inline const machine::SoundCardConfig kCard;  // the usual place, the player's own mixing
constexpr int kCardLine = 11;
constexpr uint64_t kNsPerSecond = 1'000'000'000ull;

// A module of `patterns` empty patterns in the order list `orders`, at `speed` and `tempo`, with
// `channels` channels and one looped full-scale square-wave sample (instrument 1).
s3m::Module EmptyModule(const std::vector<uint8_t>& orders, int patterns, uint8_t speed = 1,
                        uint8_t tempo = 125, int channels = 4);
s3m::Cell Command(char letter, uint8_t info);
s3m::Cell Note(int octave, int semitone, uint8_t volume = 64);

// SongPosition as seen after one interrupt, at a virtual time.
struct Seen {
  machine::TimeNs time_ns;
  uint8_t order;
  uint8_t row;
};

struct Script {
  std::optional<machine::SoundCardConfig> card;  // the sound card fitted (kCard), if any
  std::vector<std::string> environment;          // the rest of the DOS environment
  std::optional<std::vector<uint8_t>> module;    // written as song.s3m; none: the file is missing
  machine::TimeNs listen_ns = 3 * kNsPerSecond;  // how long to play
  bool start = true;                             // whether StartPlayback is called at all
  bool failure_handler = false;  // set a module failure handler that ends with exit code 5
  // Played after listening, as the finale switches: StopPlayback, LoadModule("next.s3m"),
  // StartPlayback, and listening as long again.
  std::optional<std::vector<uint8_t>> next_module;
};

struct Outcome {
  int exit_code = 0;
  std::vector<Seen> seen;              // the first at StartPlayback, then after every interrupt
  std::vector<Seen> refreshed;         // SongPosition at every display refresh of the run
  machine::TimeNs started_ns = 0;      // when StartPlayback was called
  machine::TimeNs switched_ns = 0;     // when StartPlayback was called for the next module
  machine::TimeNs stopped_ns = 0;      // when the last StopPlayback was called
  std::vector<int16_t> audio;          // every frame the card played, interleaved stereo
  machine::TimeNs audio_start_ns = 0;  // the time of its first frame
  std::string errors;                  // what the program wrote to standard error
  std::string handler_message;         // what the failure handler was given
  // The timer's divisor and the handlers of line 0 and the card's line: before start-up, while
  // playing, and after ShutdownDriver.
  uint16_t divisor_before = 0, divisor_playing = 0, divisor_after = 0;
  InterruptHandler timer_before = nullptr, timer_playing = nullptr, timer_after = nullptr;
  InterruptHandler card_before = nullptr, card_playing = nullptr, card_after = nullptr;
  // The interrupt-controller masks (master in the low byte, slave in the high byte), likewise.
  uint16_t masks_before = 0, masks_playing = 0, masks_after = 0;
  // The same when the program had ended, however it ended.
  uint16_t divisor_at_exit = 0;
  InterruptHandler timer_at_exit = nullptr, card_at_exit = nullptr;
  // The BIOS's tick count (at 0x46C) when playback started and when listening ended.
  uint32_t bios_ticks_start = 0, bios_ticks_end = 0;
  std::vector<std::string> calls;  // the machine's call log
  bool position_named = false;     // observers find SongPosition under its name
};

// Runs DetectSoundDevice, SelectDriver with its answer, InitDriver, LoadModule("song.s3m"),
// StartPlayback, listens, StopPlayback, ShutdownDriver and ExitProgram on a fresh machine.
Outcome PlayMusic(const Script& script);

// The positions in the order they were seen, repeats in a row collapsed.
std::vector<std::pair<int, int>> Positions(const std::vector<Seen>& seen);
// The first time (order, row) was seen; -1 when never.
int64_t FirstSeenNs(const std::vector<Seen>& seen, int order, int row);
// The lengths of the runs of equal positions among the ticks (the entry at start left out).
std::vector<int> RunLengths(const std::vector<Seen>& seen);

// The time of card frame `frame` after the card started, as the card plays it.
inline machine::TimeNs FrameNs(uint64_t frame) {
  return frame * kNsPerSecond / machine::kAudioRate;
}

}  // namespace musictest
