// The table of refused command lines (BadCommandLines.h).
#include "tests/support/BadCommandLines.h"

#include <algorithm>

namespace testsupport {

// Rows pair one command line with the exit code and a piece of the message it must produce, and
// the two helpers below turn a row into something runnable. NeedsData tells whether a row calls
// for a data folder, and WithPaths swaps the DATA and FILE markers for real paths before the
// arguments are used. The three rows with exit code 1 are the ones that carry DATA, since they
// must parse before the run fails. Rows about a bad value also pass the options it depends on,
// such as --headless, so that the value is the only thing wrong. Limits are probed one step
// outside: volume 101, scene 0 and 10, row 64.
const std::vector<BadCommandLine> kBadCommandLines = {
    {"UnknownOption", {"--colour"}, 2, "unknown option --colour"},
    {"ShortOption", {"-v"}, 2, "unexpected argument '-v'"},
    {"Operand", {"extra"}, 2, "unexpected argument 'extra'"},
    {"OperandAfterDashes", {"--", "extra"}, 2, "unexpected argument 'extra'"},
    {"FlagWithValue", {"--headless=yes"}, 2, "--headless takes no value"},
    {"MissingValue", {"--aspect"}, 2, "--aspect needs a value"},
    {"MissingValueAtTheEnd", {"--headless", "--key-at"}, 2, "--key-at needs a value"},
    {"AspectWord", {"--aspect=wide"}, 2, "bad value for --aspect: 'wide'"},
    {"VolumeTooLoud", {"--volume=101"}, 2, "bad value for --volume"},
    {"VolumeNegative", {"--volume=-1"}, 2, "bad value for --volume"},
    {"WindowSizeOneNumber", {"--window-size=640"}, 2, "bad value for --window-size"},
    {"WindowSizeZero", {"--window-size=0x480"}, 2, "bad value for --window-size"},
    {"PaceWord", {"--headless", "--pace=fast"}, 2, "bad value for --pace"},
    {"PaceZero", {"--headless", "--pace", "0"}, 2, "bad value for --pace"},
    {"PaceTooFast", {"--headless", "--pace", "1001"}, 2, "bad value for --pace"},
    {"JobsZero", {"--headless", "--jobs", "0"}, 2, "bad value for --jobs: '0', expected 1-64"},
    {"PaceNoneHeadless", {"--headless", "--pace", "none"}, 2, "--pace none needs the window"},
    {"KeyAtWords",
     {"--headless", "--key-at", "soon"},
     2,
     "bad value for --key-at: 'soon' is not a time (150, 61.5, 2:30, 2m30s; at most"},
    {"KeyAtThreeParts", {"--headless", "--key-at=1.2.3"}, 2, "is not a time"},
    {"KeyAtOldSongPosition", {"--headless", "--key-at", "4:64"}, 2, "is not a time"},
    {"KeyAtRowPastPattern", {"--headless", "--key-at", "order:4:64"}, 2, "is not a time"},
    {"KeyAtOrderPastByte", {"--headless", "--key-at", "order:256"}, 2, "is not a time"},
    {"KeyAtNoOrder", {"--headless", "--key-at=order::5"}, 2, "is not a time"},
    {"KeyAtNegative", {"--headless", "--key-at=-3"}, 2, "is not a time"},
    {"KeyAtTooPrecise", {"--headless", "--key-at=1.0000000001"}, 2, "is not a time"},
    {"KeyAtHugeSeconds",
     {"--headless", "--key-at", "99999999999999999999"},
     2,
     "bad value for --key-at"},
    {"KeyAtWithoutHeadless", {"--key-at", "3"}, 2, "--key-at needs --headless"},
    {"RecordFromSecondsPastMinute",
     {"--headless", "--record", "o", "--record-from=2:75"},
     2,
     "bad value for --record-from: '2:75' is not a time"},
    {"StartAtSceneZero", {"--start-at=scene:0"}, 2, "or a scene (scene:1 to scene:9)"},
    {"StartAtSceneTen", {"--start-at", "scene:10"}, 2, "is not a time"},
    {"StartAtSceneWithoutNumber", {"--start-at=scene"}, 2, "is not a time"},
    {"StartAtTooLate", {"--start-at", "99999999999"}, 2, "at most 1000000000 s"},
    {"StartAtRowTooFar", {"--start-at", "order:8:64"}, 2, "rows 0 to 63"},
    {"ScreenshotDirMissing", {"--screenshot-dir", "/no/such/folder"}, 2, "not a folder"},
    {"ScreenshotDirHeadless", {"--headless", "--screenshot-dir", "/"}, 2, "is for the window"},
    {"StartAtHeadless", {"--headless", "--start-at=5"}, 2, "--start-at is for the window"},
    {"NoOsdHeadless", {"--headless", "--no-osd"}, 2, "--no-osd is for the window"},
    {"ExitAtEndHeadless", {"--headless", "--exit-at-end"}, 2, "--exit-at-end is for the window"},
    {"RecordWithoutHeadless", {"--record=out"}, 2, "--record needs --headless"},
    {"RecordFromWithoutRecord", {"--headless", "--record-from=3"}, 2, "needs --record or --video"},
    {"ForceWithoutRecord", {"--headless", "--force"}, 2, "--force needs --record"},
    {"ForceWithoutHeadless", {"--force"}, 2, "--force needs --headless"},
    {"TimeLimitZero", {"--headless", "--time-limit=0"}, 2, "bad value for --time-limit"},
    {"DataDirMissing", {"--headless", "--data-dir", "/no/such/folder"}, 2, "no such directory"},
    {"DataDirIsAFile", {"--headless", "--data-dir", "FILE"}, 2, "not a directory"},
    {"RecordUnderAFile", {"--headless", "--data-dir", "DATA", "--record", "FILE/rec"}, 1, "FILE"},
    {"RecordIsAFile", {"--headless", "--data-dir", "DATA", "--record", "FILE"}, 1, "FILE"},
    {"VideoOfAnotherKind", {"--headless", "--video", "show.avi"}, 2, "neither .mp4"},
    {"VideoWithoutExtension", {"--headless", "--video=show"}, 2, "neither .mp4"},
    {"VideoSizeOdd", {"--headless", "--video=a.mp4", "--video-size=1601x1200"}, 2, "even"},
    {"VideoSizeTiny",
     {"--headless", "--video=a.mp4", "--video-size=18x14"},
     2,
     "a width and a height from 16 to 8192"},
    {"VideoExtensionAlone", {"--headless", "--video", ".mp4"}, 2, "no name before its extension"},
    {"VideoSizeWord", {"--headless", "--video=a.mp4", "--video-size=8k"}, 2, "--video-size"},
    {"VideoFpsOther", {"--headless", "--video=a.mp4", "--video-fps=30"}, 2, "--video-fps"},
    {"VideoOptionWithoutVideo", {"--headless", "--video-fps=60"}, 2, "--video-fps needs --video"},
    {"VideoOptionWithoutHeadless", {"--video-size=4k"}, 2, "needs --headless and --video"},
    {"QuietWithoutHeadless", {"--quiet"}, 2, "--quiet needs --headless"},
    {"JobsWithoutHeadless", {"--jobs=2"}, 2, "--jobs needs --headless"},
    {"TimeLimitWithoutHeadless", {"--time-limit=5"}, 2, "--time-limit needs --headless"},
    {"WindowOptionHeadless", {"--headless", "--fullscreen"}, 2, "--fullscreen is for the window"},
    {"VideoWithoutFfmpeg", {"--headless", "--data-dir", "DATA", "--video", "out.mp4"}, 1, "ffmpeg"},
};

// Builds a new list and leaves the table's own strings alone, so a row can be used again with
// other paths. The order and number of arguments stay as they were, and an argument without a
// marker is copied unchanged. The markers are looked for at the start of an argument only, so a
// row has to write "--data-dir", "DATA" as two entries; "--data-dir=DATA" would go through as it
// stands.
std::vector<std::string> WithPaths(const std::vector<std::string>& arguments,
                                   const std::filesystem::path& data,
                                   const std::filesystem::path& file) {
  std::vector<std::string> out;
  for (std::string a : arguments) {
    // DATA must be the whole argument, unlike FILE below, which may have more text after it.
    if (a == "DATA") a = data.string();
    // Only the four letters of the marker are replaced and the rest is kept: with a file /tmp/f,
    // "FILE/rec" becomes "/tmp/f/rec", a path below a plain file. For "FILE" alone, substr(4)
    // starts exactly at the end of the string, which is allowed and gives an empty tail, so the
    // result is "/tmp/f".
    if (a.rfind("FILE", 0) == 0) a = file.string() + a.substr(4);
    out.push_back(a);
  }
  return out;
}

// Looks for the same whole-argument marker that WithPaths replaces, so the two must change
// together. The row DataDirIsAFile gives false although it passes --data-dir, because its folder
// is the FILE marker; VideoWithoutFfmpeg gives true.
bool NeedsData(const BadCommandLine& c) {
  return std::find(c.arguments.begin(), c.arguments.end(), "DATA") != c.arguments.end();
}

}  // namespace testsupport
