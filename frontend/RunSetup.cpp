// The shared preparation of a run.
#include "frontend/RunSetup.h"

#include <cstdio>
#include <cstdlib>

namespace frontend {

// Turns the command-line options into what a run needs. PrepareDataDir picks the data folder and
// only warns about its faults; its result goes to CheckShowData, which can refuse the run, and to
// MachineSetup, which puts it in the configuration with the environment from DosEnvironment.
// Diagnostics go through Complain to standard error, while StdoutConsole passes console bytes to
// standard output, so the two streams stay separate.
std::string MixSetting(const Options& options) {
  const char* interp = options.interpolation == Interpolation::kNearest  ? "nearest"
                       : options.interpolation == Interpolation::kLinear ? "linear"
                                                                         : "spline";
  return "volume=" + std::to_string(options.volume) +
         ",separation=" + std::to_string(options.stereo_separation) + ",interp=" + interp;
}

std::vector<std::string> DosEnvironment(const Options& options, bool offer_card,
                                        const char* host_ultrasnd) {
  std::vector<std::string> environment;
  // ULTRASND has to be the first entry when the card is offered, because MachineSetup prints
  // environment[0] as the card's setting.
  if (offer_card) {
    // A host variable that is set but empty counts as absent, so the default is used.
    const bool host_has = host_ultrasnd != nullptr && *host_ultrasnd != '\0';
    environment.push_back(std::string("ULTRASND=") + (host_has ? host_ultrasnd : kDefaultUltrasnd));
  }
  environment.push_back("QUORVINT_MIX=" + MixSetting(options));
  return environment;
}

DataDirChoice PrepareDataDir(const Options& options) {
  DataDirChoice choice = ResolveDataDir(options.data_dir);
  if (options.verbose) {
    Complain("data directory " + choice.dir.string() + " (" + choice.source + ")");
  }
  for (const std::string& name : MissingDataFiles(choice.dir)) {
    Complain("warning: " + name + " is missing from " + choice.dir.string());
  }
  // The scenes read quorvint.dat by position, so a file of another shape shows wrong pictures
  // (or none); the show still runs.
  const std::string fault = ResourceFileFault(choice.dir);
  if (!fault.empty()) {
    Complain("warning: quorvint.dat in " + choice.dir.string() +
             " is not the file the scenes expect: " + fault);
  }
  return choice;
}

bool CheckShowData(const DataDirChoice& data) {
  std::vector<std::string> modules;
  for (const std::string& name : MissingDataFiles(data.dir)) {
    // The length test comes first because size() - 4 would wrap round for a shorter name and make
    // compare throw. The match is case-sensitive.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".s3m") == 0) modules.push_back(name);
  }
  if (modules.empty()) return true;
  std::string message = "cannot start the show: no ";
  // Two missing modules a.s3m and b.s3m read "no a.s3m and no b.s3m".
  for (size_t i = 0; i < modules.size(); ++i) message += (i == 0 ? "" : " and no ") + modules[i];
  message += " in " + data.dir.string() + ". Looked at, in order:";
  for (const std::string& place : data.searched) message += "\n  " + place;
  message += "\nName the folder with the data with --data-dir DIR or QUORVINT_DATA=DIR.";
  Complain(message);
  return false;
}

machine::MachineConfig MachineSetup(const Options& options, machine::ClockKind clock,
                                    const DataDirChoice& data, bool offer_card,
                                    const std::string& device_note) {
  machine::MachineConfig config;
  config.clock = clock;
  config.pacing = options.pacing;
  config.data_dir = data.dir;
  // getenv gives null when the host lacks the variable, which DosEnvironment accepts.
  config.environment = DosEnvironment(options, offer_card, std::getenv("ULTRASND"));
  if (options.verbose) {
    Complain(offer_card
                 ? "sound: the sound card is offered (" + config.environment[0] + ")" + device_note
                 : "sound: off (the silent driver)");
  }
  return config;
}

void Complain(const std::string& message) {
  std::fprintf(stderr, "quorvint: %s\n", message.c_str());
  std::fflush(stderr);
}

void StdoutConsole::Write(const char* bytes, size_t size) {
  std::fwrite(bytes, 1, size, stdout);
  // Flushed after each write so that text appears at once even when stdout is a pipe or a file.
  std::fflush(stdout);
}

}  // namespace frontend
