// The shared preparation of a run.
#include "hosts/cli/RunSetup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "hosts/cli/Progress.h"

namespace hosts {

// Turns the parsed options and the host's environment into what a run needs: a data directory, a
// machine configuration and a yes or no on starting. PrepareDataDir's result is passed to both
// CheckShowData and MachineSetup. PrepareDataDir and CheckShowData apply the same module test, so
// a missing module is reported once, by the check, and not first as warnings. Messages go through
// Complain and console output through StdoutConsole, and both clear a progress line drawn in place
// before they print.
static_assert(std::tuple_size_v<decltype(machine::SoundCardConfig::mixer)> == kMixSettingCount,
              "the card holds each of the player's mixing settings");

namespace {

// Reads the host's ULTRASND as DOS users write it: at least four fields, the first a port in
// hex, the second and the fourth numbers (the third and the fifth are the card's second DMA
// channel and line, which the card does not have). Line 2 of the bus arrives on line 9.
std::optional<machine::SoundCardConfig> ReadCardPlace(std::string_view text) {
  std::vector<std::string_view> fields;
  // The piece after the last comma is pushed too, so text without a comma gives one field and a
  // trailing comma gives an empty last one.
  for (;;) {
    const size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (fields.size() < 4) return std::nullopt;
  const auto read = [](std::string_view field, int radix, unsigned limit, unsigned& value) {
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, radix);
    return error == std::errc() && end == field.data() + field.size() && !field.empty() &&
           value <= limit;
  };
  unsigned base = 0, dma = 0, line = 0;
  if (!read(fields[0], 16, 0xFFFF, base) || !read(fields[1], 10, 0xFF, dma) ||
      !read(fields[3], 10, 0xFF, line)) {
    return std::nullopt;
  }
  machine::SoundCardConfig card;
  card.base_port = static_cast<uint16_t>(base);
  card.dma_channel = static_cast<uint8_t>(dma);
  card.irq_line = static_cast<uint8_t>(line == 2 ? 9 : line);
  return card;
}

// Case matters, and a bare ".s3m" does not count.
bool IsModule(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".s3m") == 0;
}

}  // namespace

SoundCardChoice ChooseSoundCard(const Options& options, const char* host_ultrasnd) {
  SoundCardChoice choice;
  machine::SoundCardConfig card;
  // An empty ULTRASND counts as none, which leaves the card at its default place.
  if (host_ultrasnd != nullptr && *host_ultrasnd != '\0') {
    const std::optional<machine::SoundCardConfig> place = ReadCardPlace(host_ultrasnd);
    // The place is dereferenced only if the text parsed; an empty fault means the card can sit
    // there.
    const std::string fault =
        place ? machine::SoundCardFault(*place) : "not a port, DMA channel and line";
    if (!fault.empty()) {
      std::string shown(host_ultrasnd);
      if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
      choice.warning = "sound: ignoring ULTRASND=" + shown + " (" + fault +
                       "): no sound card, the music plays silently";
      return choice;
    }
    card = *place;
  }
  for (int k = 0; k < kMixSettingCount; ++k) card.mixer[k] = static_cast<uint16_t>(options.mix[k]);
  choice.card = card;
  return choice;
}

DataDirChoice PrepareDataDir(const Options& options) {
  DataDirChoice choice = ResolveDataDir(options.data_dir);
  if (options.verbose) {
    Complain("data directory " + choice.dir.string() + " (" + choice.source + ")");
  }
  const std::vector<std::string> missing = MissingDataFiles(choice.dir);
  // Without a module the show does not start, and CheckShowData names every missing file at once.
  if (std::any_of(missing.begin(), missing.end(), IsModule)) return choice;
  for (const std::string& name : missing) Complain("warning: " + WhyMissing(choice.dir, name));
  // The scenes read quorvint.dat by position, so a file of another shape shows wrong pictures
  // (or none); the show still runs.
  const std::string fault = ResourceFileFault(choice.dir);
  if (!fault.empty()) {
    Complain("warning: quorvint.dat in " + choice.dir.string() +
             " is not the file the scenes expect: " + fault);
  }
  return choice;
}

// Other missing files do not stop the show, but once a module is missing the message names them as
// well.
bool CheckShowData(const DataDirChoice& data) {
  const std::vector<std::string> missing = MissingDataFiles(data.dir);
  if (std::none_of(missing.begin(), missing.end(), IsModule)) return true;
  std::string message = "cannot start the show:";
  for (size_t i = 0; i < missing.size(); ++i) {
    // Three names read " no a, no b and no c"; a single one reads " no a".
    message += std::string(i == 0                   ? " no "
                           : i + 1 < missing.size() ? ", no "
                                                    : " and no ") +
               missing[i];
  }
  message += " in " + data.dir.string() + ".";
  for (const std::string& name : missing) {
    if (const std::optional<std::string> there = NotAFileThere(data.dir, name)) {
      message += " " + *there + ".";
    }
  }
  message += " Looked at, in order:";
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
  if (offer_card) {
    const SoundCardChoice choice = ChooseSoundCard(options, std::getenv("ULTRASND"));
    if (!choice.warning.empty()) Complain(choice.warning);
    config.sound_card = choice.card;
  }
  if (options.verbose) {
    // Tests the card actually fitted, so a refused ULTRASND is reported as off even when a card
    // was to be offered.
    Complain(config.sound_card
                 ? "sound: the sound card is offered (" +
                       machine::SoundCardEnvironment(*config.sound_card) + ")" + device_note
                 : "sound: off (the silent driver)");
  }
  return config;
}

void Complain(const std::string& message) {
  ClearProgressLine();
  std::fprintf(stderr, "quorvint: %s\n", message.c_str());
  // The progress line is written with write(), past stdio's buffer, so flushing here keeps
  // messages and progress in order.
  std::fflush(stderr);
}

namespace {
std::atomic<int> g_stdout_error{0};
}  // namespace

void StdoutConsole::Write(const char* bytes, size_t size) {
  ClearProgressLine();  // the terminal may show both
  // Flushing on each write makes a full disk or closed pipe show up here, not at exit.
  if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
    int expected = 0;
    // The exchange succeeds only while the stored value is 0, so the first error stays and later
    // ones are dropped. EIO stands in when errno is 0, since 0 means no failure.
    g_stdout_error.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
  }
}

int StdoutError() { return g_stdout_error.load(); }

}  // namespace hosts
