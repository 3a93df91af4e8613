// What both front ends do before a run: pick the data directory and warn about missing files, and
// build the machine's configuration with the presentation's DOS environment (the sound card's
// ULTRASND when the card is offered, the mixer settings in QUORVINT_MIX). Also the exit codes
// they share and the console sink that prints to the host's stdout.
#pragma once

#include <string>
#include <vector>

#include "frontend/DataDir.h"
#include "frontend/Options.h"
#include "machine/Machine.h"

namespace frontend {

constexpr const char* kDefaultUltrasnd = "240,5,5,11,11";

constexpr int kStartupFailureExit = 1;  // the program cannot start, or a recording failed
constexpr int kSignalExit = 130;        // a second stop signal: stopped at once

// "volume=V,separation=S,interp=I" for the presentation's player.
std::string MixSetting(const Options& options);

// The DOS environment: ULTRASND (the host's value if it has one, else the default) when
// `offer_card`, and QUORVINT_MIX always. `host_ultrasnd` is null when the host has none.
std::vector<std::string> DosEnvironment(const Options& options, bool offer_card,
                                        const char* host_ultrasnd);

// Resolves the data directory, says which with --verbose, and warns on standard error about each
// missing data file and, once, about a quorvint.dat of the wrong shape.
DataDirChoice PrepareDataDir(const Options& options);

// False, with one message naming every place searched and how to point at the data, when the
// chosen data directory lacks a music module: the show could not get far without it. (A missing
// quorvint.dat only draws wrong pictures, which PrepareDataDir warns of.)
bool CheckShowData(const DataDirChoice& data);

// The machine's configuration for a run on `clock` from the data directory `data`, the card
// offered when `offer_card`. With --verbose, says whether the card is offered, followed by
// `device_note` (what the sound goes to).
machine::MachineConfig MachineSetup(const Options& options, machine::ClockKind clock,
                                    const DataDirChoice& data, bool offer_card,
                                    const std::string& device_note = {});

// Prints "quorvint: <message>" on standard error.
void Complain(const std::string& message);

class StdoutConsole final : public machine::TextSink {
 public:
  void Write(const char* bytes, size_t size) override;
};

}  // namespace frontend
