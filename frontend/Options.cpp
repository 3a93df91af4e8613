// The option table and the parser it drives. Each row names an option, its argument (if any), the
// default shown in --help, the help line and the function that stores a checked value. Long options
// are taken as --name=value or --name value; "--" ends the options; there are no operands.
#include "frontend/Options.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace frontend {
namespace {

using Setter = bool (*)(Options& options, const std::string& value, std::string& error);

// One row of kOptions, filled in by position, so the order of the fields matters. The setters are
// lambdas that capture nothing, which is what lets them convert to a plain function pointer.
struct OptionSpec {
  // Without the leading dashes, which the parser strips and the help text adds.
  const char* name;
  const char* argument;  // null for a flag
  // Only words for --help, null to show none. Changing it does not change what happens when the
  // option is absent.
  const char* default_text;
  const char* help;
  // Returns false to refuse the value. If it leaves the error string empty, the parser builds a
  // message from `argument`.
  Setter set;
};

// Accepts a decimal number only if it fills the whole text and lies in low..high, both included.
// "12x", "+5", " 5" and a number too large for int all fail, and `out` is then left alone.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value < low || value > high) return false;
  out = value;
  return true;
}

// "12.5" gives whole = 12 and fraction_ns = 5 * 100,000,000, so the result is 12,500,000,000.
// Digits may be missing on one side of the point (".5" and "5." are fine), but not on both. There
// is no sign and no exponent.
bool ParseSeconds(const std::string& text, machine::TimeNs& out) {
  // Whole digits, then at most nine decimals: kept in integer nanoseconds so nothing rounds.
  size_t i = 0;
  uint64_t whole = 0;
  size_t whole_digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Tested before each digit is added, so `whole` can reach at most 10,000,000,009. Multiplied
    // by a billion below, that still fits in 64 unsigned bits.
    if (whole > 1'000'000'000ull) return false;  // far beyond any run
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
    ++whole_digits;
  }
  uint64_t fraction_ns = 0;
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // The value of the first decimal place in nanoseconds. It is divided by ten per digit and
    // reaches 1 at the ninth.
    uint64_t scale = 100'000'000ull;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // A tenth decimal is refused, even a zero, instead of being cut off silently.
      if (fraction_digits == 9) return false;
      fraction_ns += static_cast<uint64_t>(text[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++fraction_digits;
    }
  }
  // Catches leftover characters such as "5s", and also an empty text or a lone ".".
  if (i != text.size() || whole_digits + fraction_digits == 0) return false;
  out = whole * 1'000'000'000ull + fraction_ns;
  return true;
}

// The size N is deduced from the table, so a choice can be added without touching a count. The
// match is exact and case-sensitive. On failure `out` is unchanged and no reason is given, so the
// parser lists the row's `argument` text.
template <typename Enum, size_t N>
bool ParseChoice(const std::string& value, const std::pair<const char*, Enum> (&choices)[N],
                 Enum& out) {
  for (const auto& [name, choice] : choices) {
    if (value == name) {
      out = choice;
      return true;
    }
  }
  return false;
}

// Shared by --key-at, --record-from and --record-to. It fills in a reason because the bare WHEN in
// their rows would not tell the user which forms are accepted.
bool SetWhen(const std::string& value, std::string& error, When& out) {
  if (!ParseWhen(value, out)) {
    error = "'" + value + "' is neither seconds (12.5) nor a song position (order:row)";
    return false;
  }
  return true;
}

// This table drives both parsing and --help, and the help lists the rows in this order. A flag's
// setter assigns true and returns that same value, which also reports success. A setter with a
// value must return false without storing anything when the value is bad.
const OptionSpec kOptions[] = {
    {"help", nullptr, nullptr, "show this help and exit (also -h)",
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", nullptr, nullptr, "show the version and exit",
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    {"verbose", nullptr, nullptr,
     "say which data directory, sound driver and pacing are used, and report at exit",
     [](Options& o, const std::string&, std::string&) { return o.verbose = true; }},
    {"data-dir", "DIR", "$QUORVINT_DATA, else <program>/../share/quorvint, else .",
     "the folder holding quorvint.dat, quorvint.s3m and dravok.s3m",
     [](Options& o, const std::string& v, std::string& e) {
       std::error_code ec;
       // Checked before is_directory so that a missing path and a plain file get different
       // messages. With the error code, a path that cannot be examined gives false instead of an
       // exception.
       if (!std::filesystem::exists(v, ec)) {
         e = "no such directory: " + v;
         return false;
       }
       if (!std::filesystem::is_directory(v, ec)) {
         e = "not a directory: " + v;
         return false;
       }
       o.data_dir = v;
       return true;
     }},
    {"headless", nullptr, nullptr,
     "run on the virtual clock with no window and no audio device (for recording)",
     [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {"aspect", "4:3|square|stretch", "4:3", "pixel shape: 4:3 makes each pixel 1.2 times as tall",
     [](Options& o, const std::string& v, std::string&) {
       // These names repeat the row's `argument` text, which the help and the error message show,
       // so the two must be changed together. The same holds for the other choice tables below.
       static const std::pair<const char*, AspectMode> kChoices[] = {
           {"4:3", AspectMode::k4x3},
           {"square", AspectMode::kSquare},
           {"stretch", AspectMode::kStretch}};
       return ParseChoice(v, kChoices, o.aspect);
     }},
    {"scaling", "sharp|nearest|linear|integer", "sharp",
     "sharp: whole-pixel blow-up, then smooth to the window; integer: whole multiples only",
     [](Options& o, const std::string& v, std::string&) {
       static const std::pair<const char*, ScalingMode> kChoices[] = {
           {"sharp", ScalingMode::kSharp},
           {"nearest", ScalingMode::kNearest},
           {"linear", ScalingMode::kLinear},
           {"integer", ScalingMode::kInteger}};
       return ParseChoice(v, kChoices, o.scaling);
     }},
    {"border", "off|thin|fill", "thin",
     "the border colour: none, a margin round the picture, or the whole window",
     [](Options& o, const std::string& v, std::string&) {
       static const std::pair<const char*, BorderMode> kChoices[] = {
           {"off", BorderMode::kOff}, {"thin", BorderMode::kThin}, {"fill", BorderMode::kFill}};
       return ParseChoice(v, kChoices, o.border);
     }},
    {"window-size", "WxH", "three times the picture", "the window's first size in pixels",
     [](Options& o, const std::string& v, std::string&) {
       // "800x600" splits at index 3 into 800 and 600. Only the first x splits, so "800x600x2"
       // fails on the "600x2" part.
       const size_t x = v.find('x');
       // Filled in locally, so a good width with a bad height does not reach the options.
       WindowSize size;
       if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 16384, size.width) ||
           !ParseInt(v.substr(x + 1), 1, 16384, size.height)) {
         return false;
       }
       o.window_size = size;
       return true;
     }},
    {"fullscreen", nullptr, nullptr, "start in desktop fullscreen (Alt+Enter toggles)",
     [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
    {"sound", "auto|on|off", "auto",
     "on: offer the sound card; auto: only when an audio device opens; off: the silent driver",
     [](Options& o, const std::string& v, std::string&) {
       static const std::pair<const char*, SoundMode> kChoices[] = {
           {"auto", SoundMode::kAuto}, {"on", SoundMode::kOn}, {"off", SoundMode::kOff}};
       return ParseChoice(v, kChoices, o.sound);
     }},
    {"volume", "0-100", "100", "the music's volume in percent",
     [](Options& o, const std::string& v, std::string&) { return ParseInt(v, 0, 100, o.volume); }},
    {"stereo-separation", "0-100", "70", "how far apart the channels sound, in percent",
     [](Options& o, const std::string& v, std::string&) {
       return ParseInt(v, 0, 100, o.stereo_separation);
     }},
    {"interpolation", "nearest|linear|spline", "spline", "how the mixer resamples instruments",
     [](Options& o, const std::string& v, std::string&) {
       static const std::pair<const char*, Interpolation> kChoices[] = {
           {"nearest", Interpolation::kNearest},
           {"linear", Interpolation::kLinear},
           {"spline", Interpolation::kSpline}};
       return ParseChoice(v, kChoices, o.interpolation);
     }},
    {"pace", "vsync|none|FPS", "vsync",
     "frame pacing: each frame waits for the display's next refresh (70 Hz), for nothing "
     "(window only; takes a whole core), or 1/FPS s (rates such as 60 or 30 judder, since "
     "pictures are shown at the 70 Hz refreshes)",
     [](Options& o, const std::string& v, std::string&) {
       int fps = 0;
       // The two words are tried before the number. "60" ends as kFixed with 60, while "0" and
       // "1001" fall outside 1 to 1000 and are refused.
       if (v == "vsync") {
         o.pacing = {machine::PaceMode::kVsync, 70};
       } else if (v == "none") {
         o.pacing = {machine::PaceMode::kNone, 70};
       } else if (ParseInt(v, 1, 1000, fps)) {
         o.pacing = {machine::PaceMode::kFixed, static_cast<uint32_t>(fps)};
       } else {
         return false;
       }
       return true;
     }},
    {"key-at", "WHEN", "10 s after the second module starts",
     "headless: press and release Esc at WHEN, seconds (12.5) or order:row; may be repeated",
     [](Options& o, const std::string& v, std::string& e) {
       When when;
       if (!SetWhen(v, e, when)) return false;
       // Appended, so each --key-at adds another key press. The other options that take a value
       // overwrite, and the last one given counts.
       o.key_at.push_back(when);
       return true;
     }},
    {"time-limit", "SECONDS", "1200",
     "headless: press a key at this virtual time at the latest, and stop 5 s later",
     [](Options& o, const std::string& v, std::string&) {
       machine::TimeNs limit = 0;
       // Zero is a valid time for ParseSeconds but not a valid limit.
       if (!ParseSeconds(v, limit) || limit == 0) return false;
       o.time_limit_ns = limit;
       return true;
     }},
    {"record", "DIR", nullptr,
     "headless: write frame-NNNNNN.png, trace.txt, audio.wav and console.txt into DIR",
     [](Options& o, const std::string& v, std::string&) {
       // An empty value can arrive from "--record=" or from an empty quoted argument.
       if (v.empty()) return false;
       o.record_dir = v;
       return true;
     }},
    {"record-from", "WHEN", "the start", "headless: write frames from WHEN on (the trace has all)",
     [](Options& o, const std::string& v, std::string& e) {
       When when;
       if (!SetWhen(v, e, when)) return false;
       o.record_from = when;
       return true;
     }},
    {"record-to", "WHEN", "the end", "headless: write no frames from WHEN on (the trace has all)",
     [](Options& o, const std::string& v, std::string& e) {
       When when;
       if (!SetWhen(v, e, when)) return false;
       o.record_to = when;
       return true;
     }},
    {"video", "FILE", nullptr, "headless: encode the run with ffmpeg into FILE (1600x1200, H.264)",
     [](Options& o, const std::string& v, std::string&) {
       if (v.empty()) return false;
       o.video = v;
       return true;
     }},
    {"jobs", "N", "the host's cores, at most 8", "headless: threads that encode frames",
     [](Options& o, const std::string& v, std::string&) {
       int jobs = 0;
       // The ceiling of 8 in the help text concerns the default only; an explicit number may go up
       // to 64.
       if (!ParseInt(v, 1, 64, jobs)) return false;
       o.jobs = static_cast<unsigned>(jobs);
       return true;
     }},
};

const OptionSpec* FindOption(const std::string& name) {
  // Names must match in full; abbreviations such as --head are unknown options.
  for (const OptionSpec& entry : kOptions) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// Holds the rules that involve more than one option. It runs after the whole line is parsed, so
// "--record out --headless" is as good as the other order. It returns the first problem found, or
// an empty string.
std::string CheckCombinations(const Options& o) {
  // Help and version only print text, so a combination that could not run does not matter.
  if (o.help || o.version) return {};
  if (o.headless && o.pacing.mode == machine::PaceMode::kNone) {
    return "--pace none needs the window: the virtual clock would never advance";
  }
  if (!o.headless) {
    if (!o.key_at.empty()) return "--key-at needs --headless";
    if (o.record_dir) return "--record needs --headless";
    if (o.video) return "--video needs --headless";
    if (o.record_from || o.record_to) return "--record-from and --record-to need --headless";
  } else if ((o.record_from || o.record_to) && !o.record_dir && !o.video) {
    return "--record-from and --record-to need --record or --video";
  }
  return {};
}

}  // namespace

// A colon anywhere selects the position form, and anything else must be seconds. "3:16" becomes
// order 3, row 16 with time 0; "12.5" becomes a time with order and row 0. `when` is written only
// on success.
bool ParseWhen(const std::string& text, When& when) {
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    int order = 0;
    int row = 0;
    // The upper bounds make the casts to uint8_t below lossless. A second colon, as in "3:4:5", is
    // refused because "4:5" is not a number.
    if (!ParseInt(text.substr(0, colon), 0, 255, order) ||
        !ParseInt(text.substr(colon + 1), 0, 63, row)) {
      return false;
    }
    when = {When::Kind::kPosition, 0, static_cast<uint8_t>(order), static_cast<uint8_t>(row)};
    return true;
  }
  machine::TimeNs time_ns = 0;
  if (!ParseSeconds(text, time_ns)) return false;
  when = {When::Kind::kTime, time_ns, 0, 0};
  return true;
}

// Reads from left to right and stops at the first error. The options stored before that point stay
// in the result, so the caller must test ok() before using them.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h") {  // the one short option, as every tool takes it
      result.options.help = true;
      continue;
    }
    if (argument == "--") {
      // A trailing "--" is harmless, but anything after it would be an operand, and there are
      // none.
      if (i + 1 < arguments.size()) result.error = "unexpected argument '" + arguments[i + 1] + "'";
      break;
    }
    // The size test makes sure at least one character follows the dashes. A lone "--" was handled
    // above.
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
      result.error = "unexpected argument '" + argument + "' (options begin with --)";
      break;
    }
    const size_t equals = argument.find('=');
    // For "--pace=60" the equals sign is at 6, so 4 characters from index 2 give "pace". Without
    // one, npos is passed as the length and takes the rest.
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionSpec* entry = FindOption(name);
    if (entry == nullptr) {
      result.error = "unknown option --" + name;
      break;
    }
    std::string value;
    if (entry->argument == nullptr) {
      // A flag never consumes the following argument, so only the "=" form can give it a value by
      // mistake.
      if (equals != std::string::npos) {
        result.error = "--" + name + " takes no value";
        break;
      }
    } else if (equals != std::string::npos) {
      // The split is at the first equals sign, so the value may contain more of them, as a path
      // can.
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Advancing i consumes the next argument, so the loop does not read it as an option. It is
      // taken as it stands, even if it begins with dashes.
      value = arguments[++i];
    } else {
      result.error = "--" + name + " needs a value (" + entry->argument + ")";
      break;
    }
    std::string reason;
    if (!entry->set(result.options, value, reason)) {
      // A setter's own reason is used when there is one. Otherwise "--volume 200" gives "bad value
      // for --volume: '200', expected 0-100".
      result.error = "bad value for --" + name + ": " +
                     (reason.empty() ? "'" + value + "', expected " + entry->argument : reason);
      break;
    }
  }
  // An earlier error is kept, since a half-read line could also break a combination rule and hide
  // the real cause.
  if (result.error.empty()) result.error = CheckCombinations(result.options);
  return result;
}

// The options come from kOptions, but the host keys are written out by hand and have to follow
// KeySession::HostKey.
std::string HelpText() {
  std::string text =
      "Usage: quorvint [OPTION]...\n"
      "Plays the presentation in a window with sound, or records it headless.\n\n"
      "Every key but Shift, Ctrl, Alt, the lock keys and the system keys ends the show\n"
      "(Space, Esc, Enter, the letters, the F keys and the arrows all do), as does closing\n"
      "the window. The closing text then goes to standard output.\n\n"
      "Host keys, which the show never sees:\n"
      "  Alt+Enter              fullscreen on and off\n"
      "  Ctrl+F5                screenshot (the presentation's picture, as a PNG)\n"
      "  Ctrl+F8                mute; Ctrl+F11 / Ctrl+F12 volume down / up\n"
      "  Alt+F4                 quit (the closing text is still printed)\n\n"
      "Options:\n";
  for (const OptionSpec& entry : kOptions) {
    text += std::string("  --") + entry.name;
    if (entry.argument != nullptr) text += std::string("=") + entry.argument;
    text += "\n";
    std::string help = entry.help;
    if (entry.default_text != nullptr)
      help += " (default: " + std::string(entry.default_text) + ")";
    // Wrapped at 80 columns, indented under the option.
    std::string line = "       ";
    size_t start = 0;
    while (start < help.size()) {
      size_t end = help.find(' ', start);
      if (end == std::string::npos) end = help.size();
      const std::string word = help.substr(start, end - start);
      // The 1 counts the space before the word. A line of 7 characters is just the indent, so a
      // word too long for any line is still placed there instead of leaving a blank line before
      // it.
      if (line.size() + 1 + word.size() > 80 && line.size() > 7) {
        text += line + "\n";
        line = "       ";
      }
      line += " " + word;
      // Steps over the space. After the last word `end` is the text's length, so `start` passes it
      // and the loop ends.
      start = end + 1;
    }
    // The loop writes a line only when the next word does not fit, so the last one is still
    // pending here.
    text += line + "\n";
  }
  text +=
      "\nExit status: the presentation's own code (0 for a normal run), 2 for a bad command\n"
      "line, 1 when the program cannot start or a recording fails.\n";
  return text;
}

std::string VersionText() { return std::string("quorvint ") + QUORVINT_VERSION + "\n"; }

}  // namespace frontend
