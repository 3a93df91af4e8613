// The command line: a table of good command lines and what they set, the shared table of bad ones
// and the reason given, and the moments --key-at and friends accept.
#include <gtest/gtest.h>

#include <fstream>

#include "hosts/cli/Options.h"
#include "tests/support/BadCommandLines.h"
#include "tests/support/Files.h"

namespace {

using hosts::CommandLine;
using hosts::ParseCommandLine;
using hosts::When;

// An empty argument list has to parse cleanly and still leave a full set of values. Seven of the
// defaults pinned here (aspect, sound, volume, separation, interpolation, pace, time limit) are
// also spelled out in kDefaults in the help test below, so changing one means changing both.
TEST(Options, DefaultsReproduceThePlainProgram) {
  const CommandLine line = ParseCommandLine({});
  ASSERT_TRUE(line.ok()) << line.error;
  const hosts::Options& o = line.options;
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.aspect, hosts::AspectMode::k4x3);
  EXPECT_EQ(o.scaling, hosts::ScalingMode::kSharp);
  EXPECT_EQ(o.border, hosts::BorderMode::kThin);
  EXPECT_EQ(o.sound, hosts::SoundMode::kAuto);
  EXPECT_EQ(o.mix[kMixVolume], 100);
  EXPECT_EQ(o.mix[kMixSeparation], 70);
  EXPECT_EQ(o.mix[kMixInterpolation], 2);  // spline
  EXPECT_EQ(o.pacing.mode, machine::PaceMode::kVsync);
  // The limit is held in nanoseconds: 1200 seconds, or 20 minutes, times 1'000'000'000. That is
  // far past 32 bits, hence the unsigned 64-bit literal.
  EXPECT_EQ(o.time_limit_ns, 1200'000'000'000ull);
}

TEST(Options, GoodCommandLines) {
  // A predicate instead of a whole expected Options lets a row name just the fields it is about.
  // The price is that a failing row shows its command line but not which field was wrong.
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const hosts::Options&)> check;
  };
  // The rows mix "--name=value" with "--name value" on purpose, since the parser must take both
  // spellings, and the second one uses up the following argument.
  const Case cases[] = {
      {{"--aspect=square", "--scaling", "integer", "--border=fill"},
       [](auto& o) {
         // Three options in one line must not disturb each other: each sets its own field,
         // whichever of the two spellings it came in.
         return o.aspect == hosts::AspectMode::kSquare &&
                o.scaling == hosts::ScalingMode::kInteger && o.border == hosts::BorderMode::kFill;
       }},
      {{"--window-size", "1280x800", "--fullscreen"},
       [](auto& o) {
         // Width comes first, so "1280x800" becomes {1280, 800}.
         return o.window_size == hosts::WindowSize{1280, 800} && o.fullscreen;
       }},
      {{"--volume=0", "--stereo-separation", "100", "--interpolation=nearest", "--sound=off"},
       [](auto& o) {
         // Both ends of the percentage range are legal values: volume 0 and separation 100. The
         // interpolation names are stored as numbers, nearest as 0 where the default spline is 2.
         return o.mix[kMixVolume] == 0 && o.mix[kMixSeparation] == 100 &&
                o.mix[kMixInterpolation] == 0 && o.sound == hosts::SoundMode::kOff;
       }},
      {{"--pace", "none"}, [](auto& o) { return o.pacing.mode == machine::PaceMode::kNone; }},
      {{"--pace=35"},
       [](auto& o) { return o.pacing.mode == machine::PaceMode::kFixed && o.pacing.fps == 35u; }},
      {{"--headless", "--key-at", "12.5", "--key-at=order:4:32"},
       [](auto& o) {
         // Repeating --key-at adds a moment instead of replacing the last one, in command-line
         // order. "12.5" is seconds and becomes 12'500'000'000 ns; "order:4:32" leaves the time at
         // 0 and fills the two position fields with 4 and 32.
         return o.key_at.size() == 2 && o.key_at[0] == When{When::Kind::kTime, 12'500'000'000ull} &&
                o.key_at[1] == When{When::Kind::kPosition, 0, 4, 32};
       }},
      {{"--headless", "--record", "out", "--record-from=1.5", "--record-to", "order:8", "--jobs=3"},
       [](auto& o) {
         // Both ends of the recording are dereferenced, so this row relies on the two options
         // having been set. "1.5" gives 1'500'000'000 ns, and "order:8" shows that the second
         // number of a position may be left out.
         return o.record_dir == std::filesystem::path("out") &&
                o.record_from->time_ns == 1'500'000'000ull && o.record_to->order == 8 &&
                o.jobs == 3u;
       }},
      {{"--headless", "--time-limit", "60"},
       [](auto& o) { return o.time_limit_ns == 60'000'000'000ull; }},
      {{"--help", "--pace=none", "--headless"}, [](auto& o) { return o.help; }},
      {{"-h"}, [](auto& o) { return o.help; }},
      {{"--start-at=scene:9", "--no-osd", "--exit-at-end"},
       [](auto& o) {
         // The kind says which fields count: a scene target carries its number in the last one,
         // and the time and position fields before it stay 0.
         return o.start_at == When{When::Kind::kScene, 0, 0, 0, 9} && o.no_osd && o.exit_at_end;
       }},
      {{"--start-at", "order:20:16"},
       [](auto& o) {
         return o.start_at == When{When::Kind::kPosition, 0, 20, 16};
       }},
      {{"--headless", "--video", "show.MKV", "--video-size=4k", "--video-fps", "60",
        "--video-quality=lossless", "--quiet"},
       [](auto& o) {
         // The upper-case ending is accepted and the path is kept as typed. "4k" is shorthand for
         // 3840 by 2160.
         return o.video == std::filesystem::path("show.MKV") &&
                o.video_size == hosts::VideoSize{3840, 2160} &&
                o.video_fps == hosts::VideoFps::k60 &&
                o.video_quality == hosts::VideoQuality::kLossless && o.quiet;
       }},
      {{"--headless", "--video=show.mp4", "--video-size", "1920x1080", "--video-fps=native"},
       [](auto& o) {
         // The quality was not asked for, so it has its default and its name is missing from
         // `given`. That set holds option names without the dashes and tells a default apart from
         // the same value typed out.
         return o.video_size == hosts::VideoSize{1920, 1080} &&
                o.video_fps == hosts::VideoFps::kNative &&
                o.video_quality == hosts::VideoQuality::kStandard &&
                !o.given.count("video-quality") && !o.quiet;
       }},
      {{"--start-at=61.5"},
       [](auto& o) {
         // A bare number is a time in seconds, with a fraction allowed: 61.5 becomes
         // 61'500'000'000 ns.
         return o.start_at == When{When::Kind::kTime, 61'500'000'000ull};
       }},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    // This must be an ASSERT: after a refused command line the options mean nothing, and some
    // checks dereference optional values. It ends the test, so the rows after a refused one are
    // not tried.
    ASSERT_TRUE(line.ok()) << joined << ": " << line.error;
    EXPECT_TRUE(c.check(line.options)) << joined;
  }
}

// The parser's side of the refused command lines: the reason it gives, or (for those only a run
// can refuse) that it accepts them.
TEST(Options, BadCommandLinesSayWhy) {
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "a-file";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first command line is parsed.
  std::ofstream(file) << "x";
  for (const testsupport::BadCommandLine& c : testsupport::kBadCommandLines) {
    const CommandLine line =
        ParseCommandLine(testsupport::WithPaths(c.arguments, dir.path(), file));
    // The exit code sorts the shared table. A 2 marks a refusal by the parser, checked below; any
    // other code belongs to a case that has to parse here, and it has no parser message to
    // compare.
    if (c.exit_code != 2) {
      EXPECT_TRUE(line.ok()) << c.name << ": " << line.error;
      continue;
    }
    EXPECT_FALSE(line.ok()) << c.name;
    // Only a part of the message is compared, so the wording around the reason may change without
    // touching the shared table.
    EXPECT_NE(line.error.find(c.says), std::string::npos) << c.name << ": " << line.error;
  }
}

// Two passes over one text: the first asks only that each spelling occurs somewhere, the second
// finds an option's own block and looks for the default inside it.
TEST(Options, HelpNamesEveryOptionWithItsDefault) {
  const std::string help = hosts::HelpText();
  // An entry that ends in "=" leaves the list of values open, while one such as
  // "--window-size=WxH" pins the placeholder too.
  for (const char* option : {"--help",
                             "--version",
                             "--verbose",
                             "--data-dir=DIR",
                             "--headless",
                             "--aspect=",
                             "--scaling=",
                             "--border=",
                             "--window-size=WxH",
                             "--fullscreen",
                             "--start-at=WHEN",
                             "--no-osd",
                             "--exit-at-end",
                             "--sound=",
                             "--volume=",
                             "--stereo-separation=",
                             "--interpolation=",
                             "--pace=",
                             "--key-at=WHEN",
                             "--time-limit=",
                             "--record=DIR",
                             "--record-from=",
                             "--record-to=",
                             "--video=FILE",
                             "--video-size=WxH|4k",
                             "--video-fps=native|60",
                             "--video-quality=standard|lossless",
                             "--quiet"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Each default is told under its own option, as a plain command line has it.
  const std::pair<const char*, const char*> kDefaults[] = {
      {"--aspect=4:3|square|stretch", "4:3"},
      {"--sound=auto|on|off", "auto"},
      {"--volume=0-100", "100"},
      {"--stereo-separation=0-100", "70"},
      {"--interpolation=nearest|linear|spline", "spline"},
      {"--pace=vsync|none|FPS", "vsync"},
      {"--time-limit=TIME", "1200"},
      {"--record-from=WHEN", "the start"},
      {"--video-size=WxH|4k", "1600x1200"},
      {"--video-fps=native|60", "native"},
  };
  for (const auto& [option, value] : kDefaults) {
    // The two spaces before and the line break after tie the match to the option's heading line,
    // so a mention inside another option's description is not taken for it. The heading must
    // therefore stand alone on its line.
    const size_t at = help.find(std::string("  ") + option + "\n");
    ASSERT_NE(at, std::string::npos) << option;
    // The block runs up to the next heading. For the last option there is none: find gives npos,
    // the length becomes huge, and substr cuts it off at the end of the text.
    const size_t next = help.find("\n  --", at + 1);
    std::string text;  // the option's lines, unwrapped
    for (char c : help.substr(at, next - at)) {
      // A line break counts as a space and a run of spaces shrinks to one, so a default wrapped as
      // "(default:", line break, indent, "1200)" still reads "(default: 1200)".
      if (c == '\n') c = ' ';
      if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    }
    // The closing bracket belongs to the match, so a default of 1000 would not pass for 100.
    EXPECT_NE(text.find(std::string("(default: ") + value + ")"), std::string::npos) << text;
  }
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix.
  EXPECT_EQ(hosts::VersionText().rfind("quorvint ", 0), 0u);
}

}  // namespace
