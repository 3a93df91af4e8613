// The music tests' program and fixtures: see MusicTestRun.h.
#include "tests/platform/MusicTestRun.h"

#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/MusicReset.h"
#include "platform/Services.h"
#include "tests/support/TestSongs.h"

namespace musictest {
namespace {

// Runs one fixed music program on a fresh machine and condenses its traces for the tests.
// PlayMusic sets the machine up from a Script and hands LoadMusicProgram and PlayAndListen to the
// run; these take no arguments, so script and outcome reach them through file-level pointers that
// are set only while the run lasts. PlayAndListen records what can be seen from inside the
// program, and PlayMusic adds what the machine still holds afterwards. Positions, FirstSeenNs and
// RunLengths then reduce the recorded positions.
constexpr char kModuleName[] = "song.s3m";
constexpr char kNextModuleName[] = "next.s3m";

const Script* g_script = nullptr;
Outcome* g_outcome = nullptr;
const char* g_module_name = nullptr;  // in the program image, where DOS can read it
const char* g_next_module_name = nullptr;

machine::Machine& CurrentMachine() { return testsupport::MachineRun::Current()->machine(); }

void LoadMusicProgram() {
  PlaceServices();
  g_module_name = reinterpret_cast<const char*>(PlaceStatic(sizeof kModuleName, kModuleName));
  g_next_module_name =
      reinterpret_cast<const char*>(PlaceStatic(sizeof kNextModuleName, kNextModuleName));
}

void NotePosition() {
  g_outcome->seen.push_back({CurrentMachine().Now(), SongPosition.OrderIndex, SongPosition.Row});
}

uint32_t BiosTicks() {
  const uint8_t* ticks = LinearPointer(0x46C);
  // Low byte first: 34 12 00 00 reads as 0x1234. The top byte is widened before its shift, since
  // 0x80 or more shifted by 24 does not fit a signed int.
  return ticks[0] | ticks[1] << 8 | ticks[2] << 16 | uint32_t{ticks[3]} << 24;
}

uint16_t Masks() { return static_cast<uint16_t>(In8(0x21) | In8(0xA1) << 8); }

// ExitProgram ends the run from here, so the message is stored first; the rest of PlayAndListen,
// with its stopped and after fields, is not reached.
void EndOnFailure(const char* message) {
  g_outcome->handler_message = message;
  ExitProgram(5);
}

void PlayAndListen() {
  machine::Machine& m = CurrentMachine();
  Outcome& outcome = *g_outcome;
  outcome.divisor_before = m.TimerDivisor();
  outcome.timer_before = m.CurrentHandler(0);
  outcome.card_before = m.CurrentHandler(kCardLine);
  outcome.masks_before = Masks();
  if (g_script->failure_handler) SetModuleFailureHandler(&EndOnFailure);

  SelectDriver(DetectSoundDevice());
  InitDriver();
  LoadModule(g_module_name);
  if (g_script->start) {
    // Both clocks are read before StartPlayback, so the time that call takes counts towards the
    // listening.
    outcome.started_ns = m.Now();
    outcome.bios_ticks_start = BiosTicks();
    StartPlayback();
    outcome.divisor_playing = m.TimerDivisor();
    outcome.timer_playing = m.CurrentHandler(0);
    outcome.card_playing = m.CurrentHandler(kCardLine);
    outcome.masks_playing = Masks();
    NotePosition();
    const machine::TimeNs end_ns = outcome.started_ns + g_script->listen_ns;
    while (m.Now() < end_ns) {
      Halt();
      // One entry per return from Halt. The time is tested only between halts, so the last entry
      // lies at or past end_ns.
      NotePosition();
    }
    outcome.bios_ticks_end = BiosTicks();
    // Needs playback to have been started. Positions are not noted while the second module plays,
    // so `seen` covers the first one alone.
    if (g_script->next_module) {
      StopPlayback();
      LoadModule(g_next_module_name);
      outcome.switched_ns = m.Now();
      StartPlayback();
      while (m.Now() < outcome.switched_ns + g_script->listen_ns) Halt();
    }
  }
  outcome.stopped_ns = m.Now();
  StopPlayback();
  ShutdownDriver();
  outcome.divisor_after = m.TimerDivisor();
  outcome.timer_after = m.CurrentHandler(0);
  outcome.card_after = m.CurrentHandler(kCardLine);
  outcome.masks_after = Masks();
  ExitProgram(0);
}

}  // namespace

s3m::Module EmptyModule(const std::vector<uint8_t>& orders, int patterns, uint8_t speed,
                        uint8_t tempo, int channels) {
  // A full-scale square wave in 32 samples: C-4 plays it at about 261 Hz.
  s3m::Module module = testsupport::SquareSong(
      {.channels = channels, .speed = speed, .tempo = tempo, .amplitude = 32767, .period = 32});
  module.orders = orders;
  for (int p = 0; p < patterns; ++p) module.patterns.emplace_back(channels);
  return module;
}

s3m::Cell Command(char letter, uint8_t info) { return testsupport::EffectCell(letter, info); }

s3m::Cell Note(int octave, int semitone, uint8_t volume) {
  return testsupport::NoteCell(octave, semitone, volume);
}

Outcome PlayMusic(const Script& script) {
  ResetMusic();
  Outcome outcome;
  testsupport::MachineRun run;
  run.keep_frames = false;
  run.config.sound_card = script.card;
  run.config.environment = script.environment;
  if (script.module) run.WriteFile(kModuleName, *script.module);
  if (script.next_module) run.WriteFile(kNextModuleName, *script.next_module);
  // Two bytes from the start of SongPosition: the refresh entries below take byte 0 as the order
  // and byte 1 as the row.
  run.Watch("SongPosition", 2);
  g_script = &script;
  g_outcome = &outcome;
  outcome.exit_code = run.Run(&LoadMusicProgram, &PlayAndListen);
  g_outcome = nullptr;
  g_script = nullptr;
  for (const testsupport::MachineRun::Frame& frame : run.refreshes) {
    outcome.refreshed.push_back({frame.time_ns, frame.watched[0][0], frame.watched[0][1]});
  }
  outcome.audio = run.audio;
  if (!run.audio_chunks.empty()) outcome.audio_start_ns = run.audio_chunks.front().time_ns;
  outcome.errors = run.errors;
  outcome.calls = run.machine().CallLog();
  outcome.position_named = run.machine().Symbol("SongPosition") ==
                           reinterpret_cast<const volatile uint8_t*>(&SongPosition);
  outcome.divisor_at_exit = run.machine().TimerDivisor();
  outcome.timer_at_exit = run.machine().CurrentHandler(0);
  outcome.card_at_exit = run.machine().CurrentHandler(kCardLine);
  return outcome;
}

std::vector<std::pair<int, int>> Positions(const std::vector<Seen>& seen) {
  std::vector<std::pair<int, int>> positions;
  for (const Seen& s : seen) {
    const std::pair<int, int> p{s.order, s.row};
    // Compared with the last kept position only, so one that returns later is listed again: rows
    // 0, 0, 1, 0 give 0, 1, 0.
    if (positions.empty() || positions.back() != p) positions.push_back(p);
  }
  return positions;
}

int64_t FirstSeenNs(const std::vector<Seen>& seen, int order, int row) {
  for (const Seen& s : seen) {
    if (s.order == order && s.row == row) return static_cast<int64_t>(s.time_ns);
  }
  return -1;
}

std::vector<int> RunLengths(const std::vector<Seen>& seen) {
  std::vector<int> lengths;
  // Entry 0 is skipped, and entry 1 opens a run even if it equals entry 0, so back() is not called
  // on an empty list. Rows 0, 0, 0, 1, 1 give lengths 2 and 2; fewer than two entries give none.
  for (size_t i = 1; i < seen.size(); ++i) {
    if (i > 1 && seen[i].order == seen[i - 1].order && seen[i].row == seen[i - 1].row) {
      ++lengths.back();
    } else {
      lengths.push_back(1);
    }
  }
  return lengths;
}

}  // namespace musictest
