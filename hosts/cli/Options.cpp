// The option table and the parser it drives. Each entry names an option, its argument (if any),
// its help line, the run it is for (any, the window, headless, a recording or a video: the help
// says so, and the checks refuse it elsewhere), the function that stores a checked value and the
// one that tells the value back, which gives --help each option's default from a plain Options. The
// sound's mixing options come from the player's own table of settings. Long options are taken as
// --name=value or --name value; "--" ends the options; there are no operands.
#include "hosts/cli/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <system_error>
#include <thread>

#include "hosts/common/HelpText.h"
#include "hosts/common/HostKeys.h"

namespace hosts {
namespace {

// One row of the option table, and the only place an option is described. The parser uses its
// name, argument and set; the help uses its show, unset and mode as well; the check of
// combinations reads its mode and refused_hint. A new option therefore needs a row here and a
// field in Options, and no change to the parser.
struct OptionEntry {
  // Stores a checked value; false when it is not one (`error` then may say why).
  using Set = std::function<bool(Options& options, const std::string& value, std::string& error)>;
  // The value in `options` as the command line writes it, empty while unset; null for a flag and
  // for an option that gathers values.
  using Show = std::function<std::string(const Options& options)>;

  // Takes the six parts that rows write as a braced list. The mode and the hint are left at their
  // defaults, and For fills them in afterwards.
  OptionEntry(std::string name, std::string argument, std::string help, Set set, Show show,
              std::string unset)
      : name(std::move(name)),
        argument(std::move(argument)),
        help(std::move(help)),
        set(std::move(set)),
        show(std::move(show)),
        unset(std::move(unset)) {}

  // Written without the leading dashes. It is also the key put into Options::given, and the lookup
  // stops at the first match, so two rows must not share a name.
  std::string name;
  // Decides whether the parser takes a value at all. It is also the text after "expected" when a
  // setter refuses a value without giving a reason.
  std::string argument;  // empty for a flag
  std::string help;
  // Runs once for each time the option is given, so a repeated option overwrites its earlier value
  // unless the setter gathers values, as --key-at does.
  Set set;
  // May be null, so it has to be tested before it is called.
  Show show;
  // Reaches the help only when show is null or gives an empty string for a plain Options.
  std::string unset;  // what the program does while the option is unset, for --help
  OptionMode mode = OptionMode::kAny;
  // Joined straight onto the complaint, so a hint has to begin with its own space.
  std::string refused_hint;  // said after the refusal of the option in a run it is not for
};

// `entry` for runs of `mode`.
OptionEntry For(OptionMode mode, OptionEntry entry, std::string refused_hint = {}) {
  // The entry is taken by value, changed and handed back, so For can wrap a braced row or the
  // result of any builder below. A row that is not wrapped stays open to every run.
  entry.mode = mode;
  entry.refused_hint = std::move(refused_hint);
  return entry;
}

// Shared by the options that take a moment, so they all complain in the same words. Callers pass a
// local When and copy it into the options only on true, which leaves the options untouched by a
// bad value.
bool SetWhen(const std::string& value, std::string& error, When& out) {
  if (!ParseWhen(value, out)) {
    error = "'" + value + "' is not " + kWhenForms;
    return false;
  }
  return true;
}

// Pairs the word typed on the command line with the value it stands for. Parsing looks it up by
// name, and the help looks it up by value.
template <typename Enum>
struct Choice {
  const char* name;
  Enum value;
};

// "a|b|c" for an argument of one of `names`.
std::string Alternatives(const std::vector<std::string>& names) {
  // The bar goes before each name but the first: off, thin and fill give "off|thin|fill". An empty
  // list gives an empty string, which as an argument would turn the option into a flag.
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "|") + name;
  return text;
}

// An option that takes one of `choices` into `field`.
template <typename Enum, size_t N, typename Field>
OptionEntry ChoiceOption(const char* name, const Choice<Enum> (&choices)[N], Field Options::*field,
                         const char* help, const char* unset = "") {
  // The accepted words and the help's argument both come from the one array, so a choice added
  // there is parsed and listed without further change.
  std::vector<std::string> names;
  for (const Choice<Enum>& choice : choices) names.push_back(choice.name);
  // The two functions start as null and are set below.
  OptionEntry entry{name, Alternatives(names), help, nullptr, nullptr, unset};
  // The array is held by reference, not copied, so it must live as long as the table does. The
  // constants at namespace scope meet that; a local array would not.
  entry.set = [&choices, field](Options& o, const std::string& v, std::string&) {
    for (const Choice<Enum>& choice : choices) {
      if (v == choice.name) {
        o.*field = choice.value;
        return true;
      }
    }
    // No reason is given, so the parser writes its general complaint with the list of
    // alternatives. Words are compared exactly, capitals included.
    return false;
  };
  entry.show = [&choices, field](const Options& o) {
    for (const Choice<Enum>& choice : choices) {
      if (o.*field == choice.value) return std::string(choice.name);
    }
    // A value that none of the choices names shows as empty, and the help then falls back on the
    // unset text.
    return std::string();
  };
  return entry;
}

// The option for the player's mixing setting `k`: its name, its limits, a number or one of its
// named values.
OptionEntry MixOption(int k, const char* help) {
  // The name and limits are read from the player's table, so only the help line is written here.
  const MixSetting& setting = kMixSettings[k];
  std::vector<std::string> names;
  // The loop does nothing for a setting without named values. Otherwise choices[0] belongs to the
  // low limit: with limits 2 to 4, the values 2, 3 and 4 read entries 0, 1 and 2.
  for (int value = setting.low; setting.choices != nullptr && value <= setting.high; ++value) {
    names.push_back(setting.choices[value - setting.low]);
  }
  // An empty list of names marks a numeric setting from here on, and its argument is the range,
  // such as "0-100" for limits 0 and 100.
  const std::string argument =
      names.empty() ? std::to_string(setting.low) + "-" + std::to_string(setting.high)
                    : Alternatives(names);
  OptionEntry entry{setting.name, argument, help, nullptr, nullptr, {}};
  // The index and the names are captured by value, because both are locals that are gone once the
  // table is built.
  entry.set = [k, names](Options& o, const std::string& v, std::string&) {
    const MixSetting& s = kMixSettings[k];
    if (names.empty()) return ParseInt(v, s.low, s.high, o.mix[k]);
    for (size_t i = 0; i < names.size(); ++i) {
      if (v == names[i]) {
        // Turns the position of the name back into the setting's value: with a low limit of 2, the
        // second name stores 2 + 1 = 3.
        o.mix[k] = s.low + static_cast<int>(i);
        return true;
      }
    }
    return false;
  };
  entry.show = [k, names](const Options& o) {
    // The reverse of the setter's sum. For a named setting the result is used as an index without
    // a check, so the stored value, the default included, must lie within the setting's limits.
    const int index = o.mix[k] - kMixSettings[k].low;
    return names.empty() ? std::to_string(o.mix[k]) : names[static_cast<size_t>(index)];
  };
  return entry;
}

// A flag: no value, nothing to show.
OptionEntry Flag(const char* name, bool Options::*field, const char* help) {
  // The empty argument is what makes the parser refuse "--name=value" and leave the next argument
  // alone.
  OptionEntry entry{name, {}, help, nullptr, nullptr, {}};
  // The assignment is also the result, so setting a flag always succeeds, and giving it twice
  // changes nothing. No flag can be turned off again from the command line.
  entry.set = [field](Options& o, const std::string&, std::string&) { return o.*field = true; };
  return entry;
}

// The order within each of these arrays is the order in which the help lists the alternatives.
constexpr Choice<AspectMode> kAspects[] = {
    {"4:3", AspectMode::k4x3}, {"square", AspectMode::kSquare}, {"stretch", AspectMode::kStretch}};
constexpr Choice<ScalingMode> kScalings[] = {{"sharp", ScalingMode::kSharp},
                                             {"nearest", ScalingMode::kNearest},
                                             {"linear", ScalingMode::kLinear},
                                             {"integer", ScalingMode::kInteger}};
constexpr Choice<BorderMode> kBorders[] = {
    {"off", BorderMode::kOff}, {"thin", BorderMode::kThin}, {"fill", BorderMode::kFill}};
constexpr Choice<SoundMode> kSounds[] = {
    {"auto", SoundMode::kAuto}, {"on", SoundMode::kOn}, {"off", SoundMode::kOff}};
// The "60" here is a word to match, not a number to parse, so "060" is refused.
constexpr Choice<VideoFps> kVideoRates[] = {{"native", VideoFps::kNative}, {"60", VideoFps::k60}};
constexpr Choice<VideoQuality> kVideoQualities[] = {{"standard", VideoQuality::kStandard},
                                                    {"lossless", VideoQuality::kLossless}};

// An optional path given as `field`; an empty value is refused.
OptionEntry PathOption(const char* name, const char* argument,
                       std::optional<std::filesystem::path> Options::*field, const char* help) {
  // Only emptiness is checked here; whether the path exists or can be written is not looked at
  // while parsing.
  return {name,
          argument,
          help,
          [field](Options& o, const std::string& v, std::string&) {
            // Catches "--record=" and an empty argument in quotes, which would otherwise count as
            // a path that was given.
            if (v.empty()) return false;
            o.*field = v;
            return true;
          },
          [field](const Options& o) { return o.*field ? (o.*field)->string() : std::string(); },
          {}};
}

// A moment kept in `field`.
OptionEntry WhenOption(const char* name, std::optional<When> Options::*field, const char* unset,
                       const char* help) {
  return {name,
          "WHEN",
          help,
          [field](Options& o, const std::string& v, std::string& e) {
            // Parsed into a local first, so the optional field stays unset when the text is not a
            // moment.
            When when;
            if (!SetWhen(v, e, when)) return false;
            o.*field = when;
            return true;
          },
          [field](const Options& o) { return o.*field ? WhenText(*(o.*field)) : std::string(); },
          unset};
}

// Built on the first call and constant from then on, so pointers and references to its rows stay
// valid until the program ends. The order of the rows is the order of the help, and it also
// decides which of several misplaced options is complained of first.
const std::vector<OptionEntry>& OptionTable() {
  static const std::vector<OptionEntry> table = {
      Flag("help", &Options::help, "show this help and exit (also -h)"),
      Flag("version", &Options::version, "show the version and exit"),
      Flag("verbose", &Options::verbose,
           "say which data directory, sound driver and pacing are used, and report at exit"),
      {"data-dir", "DIR", "the folder holding quorvint.dat, quorvint.s3m and dravok.s3m",
       [](Options& o, const std::string& v, std::string& e) {
         // The error_code forms of the file system calls return false on a failure instead of
         // throwing, so an unreadable path becomes an ordinary complaint about the option.
         std::error_code ec;
         if (!std::filesystem::exists(v, ec)) {
           e = "no such directory: " + v;
           return false;
         }
         // Asked second, so that a path that exists but is a file gets its own message.
         if (!std::filesystem::is_directory(v, ec)) {
           e = "not a directory: " + v;
           return false;
         }
         o.data_dir = v;
         return true;
       },
       [](const Options& o) { return o.data_dir ? o.data_dir->string() : std::string(); },
       "$QUORVINT_DATA, else <program>/../share/quorvint, else ."},
      Flag("headless", &Options::headless,
           "run on the virtual clock with no window and no audio device (for recording)"),
      For(OptionMode::kWindow, ChoiceOption("aspect", kAspects, &Options::aspect,
                                            "pixel shape: 4:3 makes each pixel 1.2 times as tall")),
      For(OptionMode::kWindow,
          ChoiceOption("scaling", kScalings, &Options::scaling,
                       "sharp: whole-pixel blow-up, then smooth to the window; integer: a whole "
                       "multiple of the picture's height, and of its width where 4:3 allows it "
                       "(5x6 at 1600x1200), else the exact 4:3 width drawn the sharp way")),
      For(OptionMode::kWindow,
          ChoiceOption("border", kBorders, &Options::border,
                       "the border colour: none, a margin round the picture, or the whole window")),
      For(OptionMode::kWindow, {"window-size", "WxH", "the window's first size in pixels",
                                [](Options& o, const std::string& v, std::string&) {
                                  // Splits at the first small x: "640x480" has it at position 3,
                                  // which gives "640" and "480".
                                  const size_t x = v.find('x');
                                  WindowSize size;
                                  // The test for a missing x has to come first. Without it npos +
                                  // 1 would wrap to 0, and the whole text would be read as the
                                  // height.
                                  if (x == std::string::npos ||
                                      !ParseInt(v.substr(0, x), 1, 16384, size.width) ||
                                      !ParseInt(v.substr(x + 1), 1, 16384, size.height)) {
                                    return false;
                                  }
                                  // Set only when both sides are good, so a valid width with a bad
                                  // height leaves the option unset.
                                  o.window_size = size;
                                  return true;
                                },
                                [](const Options& o) {
                                  return o.window_size
                                             ? std::to_string(o.window_size->width) + "x" +
                                                   std::to_string(o.window_size->height)
                                             : std::string();
                                },
                                "three times the picture, or less to fit the display"}),
      For(OptionMode::kWindow, Flag("fullscreen", &Options::fullscreen,
                                    "start in desktop fullscreen (Alt+Enter toggles)")),
      For(OptionMode::kWindow,
          WhenOption("start-at", &Options::start_at, "the start",
                     "start the window's show at WHEN: a time (150, 61.5, 2:30, 2m30s), a song "
                     "position (order:8:32, order:8) or a scene (scene:5), as a run from the start "
                     "shows it then"),
          " (use --record-from when recording)"),
      For(OptionMode::kWindow,
          {"window-volume",
           "0-100",
           "the window's own volume in percent, as Ctrl+F11/F12 set it (the music's --volume comes "
           "first)",
           [](Options& o, const std::string& v, std::string&) {
             return ParseInt(v, 0, 100, o.window_volume);
           },
           [](const Options& o) { return std::to_string(o.window_volume); },
           {}}),
      For(OptionMode::kWindow,
          Flag("mute", &Options::mute, "start with the window's sound muted (Ctrl+F8 toggles)")),
      For(OptionMode::kWindow,
          Flag("no-config", &Options::no_config,
               "neither read nor write the window's settings file (volume, mute, fullscreen, "
               "scaling and border; $XDG_CONFIG_HOME/quorvint/settings.conf, else "
               "~/.config/quorvint/settings.conf), nor the show map's cache "
               "($XDG_CACHE_HOME/quorvint/show-maps, else ~/.cache/quorvint/show-maps)")),
      For(OptionMode::kWindow,
          {"screenshot-dir", "DIR", "the folder Ctrl+F5's screenshots go to",
           [](Options& o, const std::string& v, std::string& e) {
             std::error_code ec;
             // One message covers an empty value, a missing path and a path that is not a folder,
             // and the quotes round the value make an empty one visible.
             if (v.empty() || !std::filesystem::is_directory(v, ec)) {
               e = "not a folder: '" + v + "'";
               return false;
             }
             o.screenshot_dir = v;
             return true;
           },
           [](const Options& o) {
             return o.screenshot_dir ? o.screenshot_dir->string() : std::string();
           },
           "the current folder, else the pictures folder when the current one takes no files"}),
      For(OptionMode::kWindow,
          Flag("no-osd", &Options::no_osd,
               "draw no messages over the picture (paused, volume, scene, screenshot)")),
      For(OptionMode::kWindow,
          Flag("loop", &Options::loop,
               "start the show again once the finale has played for as long as a headless run "
               "holds it (10 s), for a kiosk or a party screen; a key still ends it")),
      For(OptionMode::kWindow, Flag("exit-at-end", &Options::exit_at_end,
                                    "close the window when the show ends instead of showing the "
                                    "closing text until a key")),
      ChoiceOption("sound", kSounds, &Options::sound,
                   "on: offer the sound card; auto: only when an audio device opens; off: the "
                   "silent driver"),
      MixOption(kMixVolume, "the music's volume in percent"),
      MixOption(kMixSeparation, "how far apart the channels sound, in percent"),
      MixOption(kMixInterpolation, "how the mixer resamples instruments"),
      {"pace",
       "vsync|none|FPS",
       "frame pacing: each frame waits for the display's next refresh (70 Hz), for nothing "
       "(window only; takes a whole core), or 1/FPS s (rates such as 60 or 30 judder, since "
       "pictures are shown at the 70 Hz refreshes)",
       [](Options& o, const std::string& v, std::string&) {
         int fps = 0;
         // The two words are tried before the number, and anything left over is refused with the
         // general "expected vsync|none|FPS".
         if (v == "vsync") {
           o.pacing = {machine::PaceMode::kVsync, 70};
         } else if (v == "none") {
           o.pacing = {machine::PaceMode::kNone, 70};
         } else if (ParseInt(v, 1, 1000, fps)) {
           // The range of 1 to 1000 keeps the cast to unsigned in bounds and rules out a rate of
           // 0, which has no frame length. "--pace 50" gives frames of 1/50 s, or 20 ms.
           o.pacing = {machine::PaceMode::kFixed, static_cast<uint32_t>(fps)};
         } else {
           return false;
         }
         return true;
       },
       [](const Options& o) {
         // The words come back for the two named modes; the other modes are told by their rate.
         // This option never sets kHost, but the switch still has to give an answer for it.
         switch (o.pacing.mode) {
           case machine::PaceMode::kVsync:
             return std::string("vsync");
           case machine::PaceMode::kNone:
             return std::string("none");
           case machine::PaceMode::kFixed:
           case machine::PaceMode::kHost:
             break;
         }
         return std::to_string(o.pacing.fps);
       },
       {}},
      For(OptionMode::kHeadless,
          {"key-at", "WHEN",
           "press and release Esc at WHEN (a time, order:O:R or scene:N, as --start-at "
           "takes it); may be repeated",
           [](Options& o, const std::string& v, std::string& e) {
             When when;
             if (!SetWhen(v, e, when)) return false;
             // Added to the list rather than replacing it, so each --key-at counts and they stay
             // in the order given. Having several values is also why this row has no show
             // function.
             o.key_at.push_back(when);
             return true;
           },
           nullptr, "10 s after the second module starts"}),
      For(OptionMode::kHeadless,
          {"time-limit",
           "TIME",
           "press a key at this virtual time at the latest, and stop 5 s later",
           [](Options& o, const std::string& v, std::string&) {
             machine::TimeNs limit = 0;
             // A limit of zero parses as a time but is refused, since it would ask for the key at
             // the very start.
             if (!ParseTime(v, limit) || limit == 0) return false;
             o.time_limit_ns = limit;
             return true;
           },
           [](const Options& o) { return SecondsText(o.time_limit_ns); },
           {}}),
      For(OptionMode::kHeadless,
          PathOption(
              "record", "DIR", &Options::record_dir,
              "write frame-NNNNNN.png, trace.txt, audio.wav and console.txt into "
              "DIR, a new or empty folder (see --force); with --record-to 0 the trace alone")),
      For(OptionMode::kRecord,
          Flag("force", &Options::force,
               "record into a folder that holds an earlier recording (whose files are "
               "removed first) or other files; replace the video FILE if it exists")),
      For(OptionMode::kRecord, WhenOption("record-from", &Options::record_from, "the start",
                                          "write frames from WHEN on (the trace has all)")),
      For(OptionMode::kRecord, WhenOption("record-to", &Options::record_to, "the end",
                                          "write no frames from WHEN on (the trace has all)")),
      For(OptionMode::kHeadless,
          {"video",
           "FILE",
           "encode the run with ffmpeg into FILE: .mp4 for H.264 and AAC, to share; .mkv "
           "for FFV1 and FLAC, lossless, to keep",
           [](Options& o, const std::string& v, std::string& e) {
             // An empty name leaves the reason unset, so the complaint is the general "expected
             // FILE".
             if (v.empty()) return false;
             if (VideoExtension(v).empty()) {
               // ".mp4" alone is a name with no extension, as the file system reads it.
               std::string name = std::filesystem::path(v).filename().string();
               // Lowered so that ".MP4" is recognised as well. Only the last part of the path is
               // looked at, so "out/.MP4" gives ".mp4" and the advice reads "show.mp4".
               for (char& c : name)
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
               e = name == ".mp4" || name == ".mkv"
                       ? "'" + v +
                             "' has no name before its extension: name the video, as in show" + name
                       : "'" + v + "' ends in neither .mp4 (H.264) nor .mkv (lossless FFV1)";
               return false;
             }
             o.video = v;
             return true;
           },
           [](const Options& o) { return o.video ? o.video->string() : std::string(); },
           {}}),
      For(OptionMode::kVideo,
          {"video-size",
           "WxH|4k",
           "the video's frame; the picture is the largest 4:3 rectangle in it, blown up by whole "
           "pixels and smoothed to its size where they do not fit (4k: 3840x2160, the picture "
           "2880x2160 between black bars; at 1600x1200 each pixel is 5x6)",
           [](Options& o, const std::string& v, std::string& e) {
             VideoSize size;
             // The short form skips the checks below, which its fixed size would pass: both
             // numbers are even and under 8192.
             if (v == "4k" || v == "4K") {
               size = {3840, 2160};
             } else {
               const size_t x = v.find('x');
               // As with the window's size, the missing x is tested before the text is split. The
               // least side is 16 here, and the message states the whole rule because "WxH|4k"
               // alone does not tell the limits.
               if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 8192, size.width) ||
                   !ParseInt(v.substr(x + 1), 16, 8192, size.height)) {
                 e = "'" + v +
                     "' is not WxH with a width and a height from 16 to 8192 (even), or 4k";
                 return false;
               }
               // Tested after the range, so 641x480 is told about evenness (641 % 2 is 1) while
               // 8x480 is told about the limits.
               if (size.width % 2 != 0 || size.height % 2 != 0) {
                 e = "'" + v + "': players want even widths and heights";
                 return false;
               }
             }
             o.video_size = size;
             return true;
           },
           [](const Options& o) {
             return std::to_string(o.video_size.width) + "x" + std::to_string(o.video_size.height);
           },
           {}}),
      For(OptionMode::kVideo,
          ChoiceOption("video-fps", kVideoRates, &Options::video_fps,
                       "native: a frame for each refresh of the display (70.086 a second); 60: "
                       "each frame shows the refresh on screen at its time")),
      For(OptionMode::kVideo,
          ChoiceOption("video-quality", kVideoQualities, &Options::video_quality,
                       "standard: H.264 4:2:0 for every player; lossless: H.264 in full RGB (an "
                       ".mkv is lossless either way)")),
      For(OptionMode::kHeadless,
          Flag("quiet", &Options::quiet,
               "no progress line on standard error while recording, and no report of the "
               "video written")),
      For(OptionMode::kHeadless,
          {"jobs", "N", "threads that encode frames",
           [](Options& o, const std::string& v, std::string& e) {
             // Read as an int and kept as unsigned. The range from 1 makes the cast harmless and
             // keeps 0 free to mean that the option was not given.
             int jobs = 0;
             if (!ParseInt(v, 1, 64, jobs)) {
               e = "'" + v + "', expected 1-64";
               return false;
             }
             o.jobs = static_cast<unsigned>(jobs);
             // The 0 of a plain Options shows as empty, so the help gives the words below instead
             // of a misleading "default: 0". The cap named there applies to the default alone; a
             // given number may go up to 64.
             return true;
           },
           [](const Options& o) { return o.jobs != 0 ? std::to_string(o.jobs) : std::string(); },
           "the host's cores, at most " + std::to_string(kJobsAtMost)}),
  };
  return table;
}

// Names must match in full, so a shortened option is unknown. The pointer leads into the static
// table and needs no freeing.
const OptionEntry* FindOption(const std::string& name) {
  for (const OptionEntry& entry : OptionTable()) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// How the help names the runs of `mode`, before the option's own words.
std::string ModeText(OptionMode mode) {
  // Added only when the help is put together, so the help text of a row should not name its run
  // again.
  switch (mode) {
    case OptionMode::kAny:
    case OptionMode::kWindow:  // the program's first run: the help's words are the window's
      return {};
    case OptionMode::kHeadless:
      return "headless: ";
    case OptionMode::kRecord:
      return "headless, with --record or --video: ";
    case OptionMode::kVideo:
      return "with --video: ";
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

// What `mode` asks of the run, or "" when `o` is such a run.
std::string ModeProblem(OptionMode mode, const Options& o) {
  // The answers are the ends of a sentence that begins with the option's name, as in "--force
  // needs --record or --video".
  switch (mode) {
    case OptionMode::kAny:
      return {};
    case OptionMode::kWindow:
      return o.headless ? "is for the window" : "";
    case OptionMode::kHeadless:
      return o.headless ? "" : "needs --headless";
    case OptionMode::kRecord:
      // Asked first, so a run without --headless hears of both needs at once instead of meeting
      // the second on the next try.
      if (!o.headless) return "needs --headless and --record or --video";
      return o.record_dir || o.video ? "" : "needs --record or --video";
    case OptionMode::kVideo:
      if (!o.headless) return "needs --headless and --video";
      return o.video ? "" : "needs --video";
  }
  return {};
}

// Runs after the whole line has been read, so the order of options does not matter: "--record out
// --headless" is as good as the other way round.
std::string CheckCombinations(const Options& o) {
  // Help and version end the program before any run, so they are answered even beside options that
  // do not fit together.
  if (o.help || o.version) return {};
  for (const OptionEntry& entry : OptionTable()) {
    // Goes by what was typed, not by the value, so an option given with its own default is still
    // refused in the wrong run.
    if (!o.given.count(entry.name)) continue;
    const std::string problem = ModeProblem(entry.mode, o);
    // With --headless, for example, --start-at gives "--start-at is for the window (use
    // --record-from when recording)".
    if (!problem.empty()) return "--" + entry.name + " " + problem + entry.refused_hint;
  }
  // Stands apart from the modes because it depends on the value: --pace itself is open to every
  // run, and only "none" is refused here.
  if (o.headless && o.pacing.mode == machine::PaceMode::kNone) {
    return "--pace none needs the window: the virtual clock would never advance";
  }
  return {};
}

}  // namespace

// Gives the extension with its dot and in small letters, so callers can compare it directly:
// "Show.MP4" gives ".mp4". Empty means that the file is not a kind of video the program writes.
std::string VideoExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold for bytes above 127.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".mp4" || extension == ".mkv" ? extension : std::string();
}

// The number given by --jobs wins as it is; the cap applies only to the number taken from the
// host.
unsigned JobsFor(const Options& options) {
  if (options.jobs != 0) return options.jobs;
  // hardware_concurrency may return 0 when it cannot tell, and the lower bound turns that into one
  // thread.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kJobsAtMost);
}

// Stops at the first error and returns what was stored up to there, so the options are to be used
// only when the error is empty.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  // The index also moves inside the loop, when an option takes the next argument as its value.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested before the check for leading dashes, which would refuse it as an unexpected argument.
    if (argument == "-h") {  // the one short option, as every tool takes it
      result.options.help = true;
      continue;
    }
    if (argument == "--") {
      // Since there are no operands, "--" is accepted only as the last argument, and the first one
      // after it is named in the complaint.
      if (i + 1 < arguments.size()) result.error = "unexpected argument '" + arguments[i + 1] + "'";
      break;
    }
    // The length test catches an empty argument and a lone dash; "--" itself has been dealt with
    // above.
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
      result.error = "unexpected argument '" + argument + "' (options begin with --)";
      break;
    }
    const size_t equals = argument.find('=');
    // Only the first equals sign splits, so a value may hold more of them. For "--sound=off" it is
    // at 7, and the 5 characters from position 2 are "sound". Without one the count is npos, which
    // takes the rest of the argument.
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionEntry* entry = FindOption(name);
    if (entry == nullptr) {
      result.error = "unknown option --" + name;
      break;
    }
    std::string value;
    if (entry->argument.empty()) {
      // The sign alone is enough, so "--quiet=" is refused too.
      if (equals != std::string::npos) {
        result.error = "--" + name + " takes no value";
        break;
      }
    } else if (equals != std::string::npos) {
      // May be empty, as in "--record="; each setter decides whether that is a value.
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Taken whatever it looks like, so in "--record --force" the folder is named "--force". The
      // added step keeps the loop from reading it again as an option.
      value = arguments[++i];
    } else {
      result.error = "--" + name + " needs a value (" + entry->argument + ")";
      break;
    }
    std::string reason;
    // Noted under the table's name for CheckCombinations, which has no other way to tell a given
    // value from a default.
    result.options.given.insert(entry->name);
    if (!entry->set(result.options, value, reason)) {
      // A setter's own reason replaces the general text. "--sound=loud" has none and gives "bad
      // value for --sound: 'loud', expected auto|on|off".
      result.error = "bad value for --" + name + ": " +
                     (reason.empty() ? "'" + value + "', expected " + entry->argument : reason);
      break;
    }
  }
  // Skipped after an error, since the set of given options is then incomplete and a second
  // complaint would hide the first.
  if (result.error.empty()) result.error = CheckCombinations(result.options);
  return result;
}

std::vector<OptionHelp> OptionHelps() {
  std::vector<OptionHelp> helps;
  // Left untouched, so the defaults in the help are read from the fields themselves and follow any
  // change to them.
  const Options defaults;
  for (const OptionEntry& entry : OptionTable()) {
    // The null test covers flags and --key-at. A flag has no unset text either, so it ends with no
    // default and the help leaves out the brackets.
    std::string default_text = entry.show ? entry.show(defaults) : std::string();
    if (default_text.empty()) default_text = entry.unset;
    helps.push_back({entry.name, entry.argument, ModeText(entry.mode) + entry.help, default_text});
  }
  return helps;
}

std::string HelpText() {
  std::string text =
      "Usage: quorvint [OPTION]...\n"
      "Plays the presentation in a window with sound, or records it headless.\n\n"
      "Every key but Shift, Ctrl, Alt, the lock keys and the system keys ends the show\n"
      "(Space, Esc, Enter, the letters, the F keys and the arrows all do), as does closing\n"
      "the window. The closing text then goes to standard output and stays in the window\n"
      "until a key, a click or closing it.\n\n"
      "Host keys, which the show never sees:\n" +
      HostKeysHelp() + "\nOptions:\n";
  // Each option gets a line with its name and argument and then its wrapped help, in the order of
  // the table.
  for (const OptionHelp& option : OptionHelps()) {
    text += "  --" + option.name;
    if (!option.argument.empty()) text += "=" + option.argument;
    text += "\n";
    // A copy, because the default is added to it before wrapping, so that the lines break with the
    // default counted in.
    std::string help = option.help;
    if (!option.default_text.empty()) help += " (default: " + option.default_text + ")";
    text += Wrapped(help, 8);
  }
  text +=
      "\nExit status: the presentation's own code (0 for a normal run), 2 for a bad command\n"
      "line, 69 when the window finds no display, 1 when the program cannot start otherwise\n"
      "or a recording fails.\n";
  return text;
}

// Ends with its own newline, because the text is written out as it stands.
std::string VersionText() { return std::string("quorvint ") + QUORVINT_VERSION + "\n"; }

}  // namespace hosts
