// The settings file's names, its reading into options and its writing.
#include "hosts/cli/Settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "hosts/cli/RunSetup.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

// Turns the settings file into command-line options and the window's settings back into file text.
// ParseWithSettings finds the path, hands the text to SettingsArguments and parses the resulting
// options ahead of the real arguments, so both go through ParseCommandLine and follow one set of
// checks. On the way out, SettingsOf picks the kept values from the options, SettingsText spells
// them with the names the reader knows, and WriteSettings puts the text in place. No state is kept
// between calls.
constexpr const char* kScalingNames[] = {"sharp", "nearest", "linear", "integer"};
// Both name lists are indexed by the enum's numeric value in SettingsText, so a new or moved
// enumerator needs the same change here.
constexpr const char* kBorderNames[] = {"off", "thin", "fill"};

// A yes/no setting as a flag: "yes" gives the flag, "no" nothing; false for another word.
bool YesNo(const std::string& value, const std::string& flag, std::vector<std::string>& out) {
  // "no" is a good value that adds nothing, so the caller must tell an empty `out` from a bad word
  // by the result.
  if (value == "yes") out.push_back(flag);
  return value == "yes" || value == "no";
}

std::string Trimmed(const std::string& text) {
  // The carriage return counts as blank, so lines with CRLF endings read the same as plain ones.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<fs::path> SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && fs::path(config).is_absolute()) {
    return fs::path(config) / "quorvint" / "settings.conf";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) {
    return fs::path(home) / ".config" / "quorvint" / "settings.conf";
  }
  return std::nullopt;
}

std::vector<std::string> SettingsArguments(const std::string& text,
                                           std::vector<std::string>& warnings) {
  std::vector<std::string> arguments;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counted before blank lines and comments are skipped, so a warning's number is the line's
    // place in the file.
    ++number;
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    const std::string name = Trimmed(line.substr(0, equals));
    // Only the first '=' splits: " volume = 80" gives "volume" and "80", hence --window-volume=80.
    const std::string value = equals == std::string::npos ? "" : Trimmed(line.substr(equals + 1));
    std::vector<std::string> these;
    bool good = equals != std::string::npos;
    if (!good) {
    } else if (name == "volume") {
      these.push_back("--window-volume=" + value);
    } else if (name == "mute") {
      good = YesNo(value, "--mute", these);
    } else if (name == "fullscreen") {
      good = YesNo(value, "--fullscreen", these);
    } else if (name == "scaling" || name == "border") {
      these.push_back("--" + name + "=" + value);
    } else {
      good = false;
    }
    // Each value as the command line would check it.
    if (good && !these.empty()) good = ParseCommandLine(these).ok();
    if (!good) {
      warnings.push_back("line " + std::to_string(number) + " ('" + line +
                         "') is not a setting; it is passed over");
      continue;
    }
    arguments.insert(arguments.end(), these.begin(), these.end());
  }
  return arguments;
}

// The braces fill WindowSettings by position, so this order must match its declaration.
WindowSettings SettingsOf(const Options& options) {
  return {options.window_volume, options.mute, options.fullscreen, options.scaling, options.border};
}

std::string SettingsText(const WindowSettings& s) {
  return "# The window's settings, written by quorvint when they change; the command line wins,\n"
         "# and --no-config runs without this file.\n"
         "volume=" +
         std::to_string(s.volume) + "\nmute=" + (s.mute ? "yes" : "no") +
         "\nfullscreen=" + (s.fullscreen ? "yes" : "no") +
         "\nscaling=" + kScalingNames[static_cast<int>(s.scaling)] +
         "\nborder=" + kBorderNames[static_cast<int>(s.border)] + "\n";
}

bool WriteSettings(const fs::path& path, const std::string& text, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the check below,
    // before the rename replaces the old file.
    out.close();
    if (!out) {
      error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    // The message is built before the removal, which reuses `ec`.
    error = "cannot write " + path.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

CommandLine ParseWithSettings(const std::vector<std::string>& arguments,
                              std::optional<fs::path> path) {
  // The arguments are parsed alone first: their own errors come back untouched, and the result is
  // the fallback when the file cannot be used.
  CommandLine plain = ParseCommandLine(arguments);
  const Options& o = plain.options;
  if (!plain.ok() || o.help || o.version || o.headless || o.no_config) return plain;
  if (!path) path = SettingsPath();
  if (!path) return plain;
  std::vector<std::string> file_arguments;
  std::error_code ec;
  if (fs::exists(*path, ec)) {
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The test is on `in`, not `text`: an empty file sets the fail bit of `text` only, and is no
    // error.
    if (!in || !fs::is_regular_file(*path, ec)) {
      Complain("cannot read the settings in " + path->string() + "; the defaults are used");
    } else {
      std::vector<std::string> warnings;
      file_arguments = SettingsArguments(text.str(), warnings);
      for (const std::string& warning : warnings) Complain(path->string() + ": " + warning);
    }
  }
  file_arguments.insert(file_arguments.end(), arguments.begin(), arguments.end());
  CommandLine with_file = ParseCommandLine(file_arguments);
  // Lines good one by one may still fail together with the arguments; the file is then dropped
  // whole.
  if (!with_file.ok()) return plain;
  with_file.options.settings_file = *path;
  return with_file;
}

}  // namespace hosts
