// The command line: what the user may ask of the program, parsed from GNU-style long options by one
// table (name, argument, help) that also writes --help, each default read from a plain Options.
// Parsing checks every value and the combinations that cannot work (--pace none with --headless, a
// --data-dir that is not a folder), so a run never starts on a command line it would fail later.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/common/When.h"
#include "machine/Machine.h"
#include "platform/MixSettings.h"

namespace hosts {

enum class AspectMode { k4x3, kSquare, kStretch };
enum class ScalingMode { kSharp, kNearest, kLinear, kInteger };
enum class BorderMode { kOff, kThin, kFill };
enum class SoundMode { kAuto, kOn, kOff };
enum class VideoFps { kNative, k60 };  // the display's 70.086 Hz, or what a 60 Hz camera sees
enum class VideoQuality { kStandard, kLossless };

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A video's frame in pixels; the picture is the largest 4:3 rectangle inside it.
struct VideoSize {
  int width = 1600;
  int height = 1200;
  bool operator==(const VideoSize&) const = default;
};

// The runs an option is for; the checks refuse it in any other.
enum class OptionMode {
  kAny,
  kWindow,    // the window (without --headless)
  kHeadless,  // --headless
  kRecord,    // --headless with --record or --video
  kVideo,     // --headless with --video
};

struct Options {
  bool help = false;
  bool version = false;
  bool verbose = false;
  std::optional<std::filesystem::path> data_dir;

  // Window.
  AspectMode aspect = AspectMode::k4x3;
  ScalingMode scaling = ScalingMode::kSharp;
  BorderMode border = BorderMode::kThin;
  std::optional<WindowSize> window_size;
  bool fullscreen = false;
  std::optional<When> start_at;  // where the window starts the show
  bool no_osd = false;           // no messages drawn over the picture
  int window_volume = 100;       // the window's own volume (Ctrl+F11/F12), in percent
  bool mute = false;             // the window starts muted (Ctrl+F8)
  bool no_config = false;        // no settings file read or written
  std::optional<std::filesystem::path> screenshot_dir;  // unset: see ScreenshotFolder
  // Where the window keeps its settings: set by the program from the command line and the
  // surroundings (unset with --no-config, headless, or without a configuration folder).
  std::optional<std::filesystem::path> settings_file;
  bool exit_at_end = false;  // close when the show ends instead of showing the closing text
  bool loop = false;         // the show again from the start once the finale has played

  // Sound.
  SoundMode sound = SoundMode::kAuto;
  std::array<int, kMixSettingCount> mix = DefaultMix();  // by kMixSettings' index

  machine::Pacing pacing;

  // Headless recorder.
  bool headless = false;
  std::vector<When> key_at;
  machine::TimeNs time_limit_ns = 1200'000'000'000ull;  // 20 minutes of virtual time
  std::optional<std::filesystem::path> record_dir;
  bool force = false;  // record over an earlier recording, or beside other files
  std::optional<When> record_from;
  std::optional<When> record_to;
  std::optional<std::filesystem::path> video;  // .mp4 (H.264) or .mkv (FFV1 and FLAC)
  VideoSize video_size;
  VideoFps video_fps = VideoFps::kNative;
  VideoQuality video_quality = VideoQuality::kStandard;
  bool quiet = false;  // no progress line
  unsigned jobs = 0;   // encoder threads; 0 picks from the host's cores (JobsFor)

  // The options the command line gave, by name ("video-size"), whatever their value.
  std::set<std::string> given;
};

// The outcome of parsing: the options, or a one-line reason why the command line is not usable.
struct CommandLine {
  Options options;
  std::string error;  // empty when the command line is good
  bool ok() const { return error.empty(); }
};

constexpr int kUsageExit = 2;

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);  // without argv[0]
// One option as --help and the manual page tell it: the argument empty for a flag, the default
// as the command line writes it (or what the program does while it is unset; empty for neither).
struct OptionHelp {
  std::string name;
  std::string argument;
  std::string help;
  std::string default_text;
};
std::vector<OptionHelp> OptionHelps();  // in the table's order

std::string HelpText();
std::string VersionText();

// The container, and so the codec, a video's name asks for: ".mp4" or ".mkv" (any case), else "".
std::string VideoExtension(const std::filesystem::path& path);

// The encoder threads a run uses: --jobs, else the host's cores, at most kJobsAtMost.
constexpr unsigned kJobsAtMost = 8;
unsigned JobsFor(const Options& options);

}  // namespace hosts
