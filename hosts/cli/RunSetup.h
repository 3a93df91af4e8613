// What the window and the recorder do before a run: pick the data directory and warn about missing
// files, and build the machine's configuration, the sound card fitted where the user's own ULTRASND
// puts it and with the command line's mixing settings. Also the exit codes they share and the
// console sink that prints to the host's stdout.
#pragma once

#include <optional>
#include <string>

#include "hosts/cli/DataDir.h"
#include "hosts/cli/Options.h"
#include "machine/Machine.h"

namespace hosts {

constexpr int kFailureExit = 1;  // the program cannot start, or a recording failed
// The window found no display (sysexits' "unavailable"; scripts/run records instead then).
constexpr int kNoDisplayExit = 69;
constexpr int kSignalExit = 130;  // a second stop signal: stopped at once

// The sound card a run fits when it offers one: where the host's ULTRASND ("220,1,1,7,7": the
// base port in hex, a DMA channel, an unused field, the line; `host_ultrasnd` is null when the
// host has none) puts it, else at the machine's usual place, with the mixing settings of
// `options`. No card when the host's ULTRASND names no place the card can take; `warning` then
// says so.
struct SoundCardChoice {
  std::optional<machine::SoundCardConfig> card;
  std::string warning;
};
SoundCardChoice ChooseSoundCard(const Options& options, const char* host_ultrasnd);

// Resolves the data directory, says which with --verbose, and warns on standard error about each
// missing data file and, once, about a quorvint.dat of the wrong shape; silent about the files
// when a music module is missing, which CheckShowData then reports.
DataDirChoice PrepareDataDir(const Options& options);

// False, with one message naming every missing data file, every place searched and how to point
// at the data, when the chosen data directory lacks a music module: the show could not get far
// without it. (A missing quorvint.dat only draws wrong pictures, which PrepareDataDir warns of.)
bool CheckShowData(const DataDirChoice& data);

// The machine's configuration for a run on `clock` from the data directory `data`, the card of
// ChooseSoundCard (with the host's ULTRASND) fitted when `offer_card`; its warning goes to
// standard error. With --verbose, says whether the card is offered, followed by `device_note`
// (what the sound goes to).
machine::MachineConfig MachineSetup(const Options& options, machine::ClockKind clock,
                                    const DataDirChoice& data, bool offer_card,
                                    const std::string& device_note = {});

// Prints "quorvint: <message>" on standard error.
void Complain(const std::string& message);

class StdoutConsole final : public machine::TextSink {
 public:
  void Write(const char* bytes, size_t size) override;
};

// The errno of the first write to standard output that failed, 0 when none did.
int StdoutError();

}  // namespace hosts
