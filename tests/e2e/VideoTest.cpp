// --video with stand-ins for ffmpeg and ffprobe (small shell scripts put first on PATH): problems
// found before the show starts (no folder for the output, an empty frame range), an ffmpeg that
// takes no frames, writes nothing or stops taking frames and never ends, and a hang-up during a
// good run. Whatever happens, the scratch folder goes and no child is left behind; a video appears
// under its name only when whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::Child;
using testsupport::ChildCommand;
using testsupport::ChildResult;
using testsupport::ClosingText;
using testsupport::ReadBytes;
using testsupport::RunChild;
using testsupport::TempDir;
using testsupport::WriteBytes;
using testsupport::WriteDataDir;

namespace fs = std::filesystem;

// Each reads what it is given as a real one would (or not), and says on standard error that it
// started, with its process id.
const std::pair<const char*, const char*> kFakes[] = {
    // Writes its last argument, the file it was asked for.
    {"works",
     "for last; do :; done\necho \"fake ffmpeg $$\" >&2\ncat >/dev/null\n"
     "printf 'fake video\\n' > \"$last\"\n"},
    {"writes-nothing", "echo \"fake ffmpeg $$\" >&2\ncat >/dev/null\n"},
    {"takes-nothing", "echo \"fake ffmpeg $$\" >&2\nexit 0\n"},
    // Says so once the pipe holds as much as it can (64 KiB), then takes no more.
    // Makes the pieces, and then joins them forever.
    {"joins-forever",
     "case \"$*\" in *'-c:v copy'*) echo \"fake ffmpeg $$\" >&2; exec sleep 100 ;; esac\n"
     "for last; do :; done\ncat >/dev/null\nprintf 'piece\\n' > \"$last\"\n"},
    // Takes the graphics frames, and stalls as "stalls" does on the closing text's larger ones.
    {"stalls-on-text",
     "case \"$*\" in *640x400*) ;; *) for last; do :; done; cat >/dev/null; "
     "printf 'fake video\\n' > \"$last\"; exit 0 ;; esac\n"
     "exec perl -e 'do { select(undef, undef, undef, 0.01); ioctl(STDIN, 0x541B, $n = \"\\0\" x "
     "4) } until unpack(\"L\", $n) >= 65536; print STDERR \"fake ffmpeg $$\\n\"; sleep 100'\n"},
    {"stalls",
     "exec perl -e 'do { select(undef, undef, undef, 0.01); ioctl(STDIN, 0x541B, $n = \"\\0\" x "
     "4) } until unpack(\"L\", $n) >= 65536; print STDERR \"fake ffmpeg $$\\n\"; sleep 100'\n"},
};

const char kFakeProbe[] =
    "cat <<'END'\n"
    "streams.stream.0.codec_name=\"h264\"\nstreams.stream.0.codec_type=\"video\"\n"
    "streams.stream.0.width=1600\nstreams.stream.0.height=1200\n"
    "streams.stream.0.r_frame_rate=\"125875/1796\"\n"
    "streams.stream.1.codec_name=\"aac\"\nstreams.stream.1.codec_type=\"audio\"\n"
    "streams.stream.1.sample_rate=\"44100\"\nstreams.stream.1.channels=2\n"
    "format.duration=\"N/A\"\nEND\n";

class VideoRun : public ::testing::Test {
 protected:
  VideoRun() {
    WriteDataDir(data_.path());
    for (const auto& [name, script] : kFakes) {
      fs::create_directories(work_ / name);
      WriteProgram(work_ / name / "ffmpeg", script);
    }
    // Reads the fake video back as a real one would read a real one.
    WriteProgram(work_ / "works" / "ffprobe", kFakeProbe);
    fs::create_directories(work_ / "tmp");
    fs::create_directories(work_ / "folder.mp4");
  }

  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  static void WriteProgram(const fs::path& path, const std::string& script) {
    WriteBytes(path, Bytes("#!/bin/sh\n" + script));
    fs::permissions(path, fs::perms::owner_all);
  }

  ChildCommand Command(const std::string& fake, std::vector<std::string> extra) const {
    std::vector<std::string> arguments = {"--headless", "--data-dir", data_.path().string(),
                                          "--key-at",   "2",          "--quiet"};
    for (std::string& a : extra) {
      if (a == "OUT") a = output().string();
      if (a.rfind("WORK", 0) == 0) a = work_.path().string() + a.substr(4);
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return {BuiltProgram("quorvint"),
            arguments,
            {"PATH=" + path_prefix_ + (work_ / fake).string() + ":/usr/bin:/bin",
             "TMPDIR=" + (work_ / "tmp").string()}};
  }

  fs::path output() const { return work_ / "show.mp4"; }
  bool ScratchLeft() const { return !fs::is_empty(work_ / "tmp"); }
  // Lines of standard error that are the program's, not the stand-in's.
  static std::vector<std::string> Said(const ChildResult& result) {
    std::vector<std::string> lines;
    for (const std::string& line : result.ErrLines()) {
      if (line.rfind("fake ffmpeg", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  TempDir data_, work_;
  std::string path_prefix_;
};

struct VideoCase {
  const char* name;
  const char* fake;
  // After --key-at 2; OUT is the output, WORK (or a path in it) the test's folder.
  std::vector<std::string> arguments;
  int exit_code;
  const char* says;  // the one line, in part; null: none
};
void PrintTo(const VideoCase& c, std::ostream* out) { *out << c.name; }

const VideoCase kVideoCases[] = {
    {"Works", "works", {"--video", "OUT"}, 0, nullptr},
    {"NoFolderForTheOutput", "works", {"--video", "WORK/no/show.mp4"}, 1, "there is no folder"},
    {"OutputIsAFolder", "works", {"--video", "WORK/folder.mp4"}, 1, "it names a folder"},
    {"RangeNeverBegins",
     "works",
     {"--video", "OUT", "--record-from", "order:200"},
     1,
     "no frame was recorded: the show never reached --record-from order:200:0; no video written"},
    {"RangeEndsAtTheStart",
     "works",
     {"--video", "OUT", "--record-to", "0"},
     2,
     "--record-to 0 leaves no frame for the video"},
    {"RangeEndsBeforeItBegins",
     "works",
     {"--video", "OUT", "--record-from", "5", "--record-to", "3"},
     2,
     "--record-from is not before --record-to"},
    {"FfmpegWritesNothing", "writes-nothing", {"--video", "OUT"}, 1, "ffmpeg wrote nothing"},
    {"FfmpegTakesNoFrames", "takes-nothing", {"--video", "OUT"}, 1, "ffmpeg stopped taking frames"},
};

class VideoProblem : public VideoRun, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoProblem, EndsWithItsCodeAndLeavesNothingHalfMade) {
  const ChildResult result = RunChild(Command(GetParam().fake, GetParam().arguments));
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
  const std::vector<std::string> said = Said(result);
  if (GetParam().says == nullptr) {
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(output()), Bytes("fake video\n"));
  } else {
    ASSERT_EQ(said.size(), 1u) << result.err;
    EXPECT_NE(said[0].find(GetParam().says), std::string::npos) << said[0];
    EXPECT_FALSE(fs::exists(output()));
  }
  EXPECT_FALSE(fs::exists(work_ / ".show.mp4.partial.mp4"));
  EXPECT_FALSE(ScratchLeft());
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoProblem, ::testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A TMPDIR that is no folder, or one where nothing can be made, is said before the show starts.
TEST_F(VideoRun, AnUnusableTmpdirIsSaidWithItsReason) {
  fs::create_directories(work_ / "locked");
  fs::permissions(work_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const struct {
    fs::path tmpdir;
    const char* says;
  } cases[] = {
      {work_ / "none", "is not a folder"},
      {work_ / "locked", "Permission denied"},
  };
  for (const auto& c : cases) {
    if (geteuid() == 0 && c.tmpdir == work_ / "locked") continue;  // root writes anywhere
    SCOPED_TRACE(c.tmpdir);
    ChildCommand command = Command("works", {"--video", "OUT"});
    command.environment.push_back("TMPDIR=" + c.tmpdir.string());
    const ChildResult result = RunChild(command);
    EXPECT_EQ(result.exit_code, 1);
    ASSERT_EQ(Said(result).size(), 1u) << result.err;
    EXPECT_NE(Said(result)[0].find("scratch folder"), std::string::npos) << result.err;
    EXPECT_NE(Said(result)[0].find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  fs::permissions(work_ / "locked", fs::perms::owner_all);
}

// A folder named ffmpeg earlier on PATH is not the program.
TEST_F(VideoRun, AFolderNamedFfmpegOnThePathIsPassedOver) {
  fs::create_directories(work_ / "folder" / "ffmpeg");
  path_prefix_ = (work_ / "folder").string() + ":";
  const ChildResult result = RunChild(Command("works", {"--video", "OUT"}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadBytes(output()), Bytes("fake video\n"));
}

// Sends `signals` once the stand-in has started (to the program's whole process group, as a
// terminal does, with `to_group`); gives the result and the stand-in's id.
ChildResult SignalOnceStarted(ChildCommand command, const std::vector<int>& signals, pid_t& fake,
                              bool to_group = false) {
  command.own_group = to_group;
  Child child(command);
  fake = -1;
  std::string err;
  child.Read([&](int stream, const std::string& piece) {
    if (stream != 1) return false;
    err += piece;
    const size_t at = err.find("fake ffmpeg ");
    if (at == std::string::npos || err.find('\n', at) == std::string::npos) return false;
    fake = std::stoi(err.substr(at + 12));
    for (int signal : signals) kill(to_group ? -child.pid() : child.pid(), signal);
    return true;
  });
  return child.Finish();
}

// ffmpeg takes no more frames and never ends, so the first request cannot end the show. A second
// ends the run within a couple of seconds; one alone (as a supervisor sends before it kills) ends
// it once nothing has moved for 10 s. Either way the child is killed and the scratch folder goes.
struct StallCase {
  const char* name;
  std::vector<int> signals;
  std::vector<std::string> said;
};
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

const StallCase kStallCases[] = {
    {"SecondRequest", {SIGTERM, SIGINT}, {"quorvint: stopped at once"}},
    // While the video holds the closing text, after the show has ended.
    {"SecondRequestOnTheClosingText", {SIGTERM, SIGINT}, {"quorvint: stopped at once"}},
    {"OneRequestOnceNothingMoves",
     {SIGTERM},
     {"quorvint: nothing moved for 10 s after the request to stop", "quorvint: stopped at once"}},
};

class StalledFfmpeg : public VideoRun, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledFfmpeg, EndsTheRunWithItsChildAndScratchFolder) {
  // Orphans come to this process, so the stand-in's end can be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  pid_t fake = -1;
  const char* fake_ffmpeg = std::string(GetParam().name).find("ClosingText") != std::string::npos
                                ? "stalls-on-text"
                                : "stalls";
  const ChildResult result = SignalOnceStarted(
      Command(fake_ffmpeg, {"--video", "OUT", "--jobs", "1"}), GetParam().signals, fake);
  EXPECT_EQ(result.exit_code, 130) << result.err;
  EXPECT_EQ(Said(result), GetParam().said);
  ASSERT_GT(fake, 0);
  // Killed: reaped by the program itself, or by this process once the program had gone.
  int status = 0;
  if (waitpid(fake, &status, 0) == fake) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  } else {
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(kill(fake, 0), 0);
  }
  EXPECT_FALSE(ScratchLeft());
  EXPECT_FALSE(fs::exists(output()));
}

INSTANTIATE_TEST_SUITE_P(Stops, StalledFfmpeg, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal that ends the process during a video: the child and the scratch folder go with it.
TEST_F(VideoRun, ADeathDuringAVideoTakesTheChildAndTheScratchFolder) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  pid_t fake = -1;
  const ChildResult result =
      SignalOnceStarted(Command("stalls", {"--video", "OUT", "--jobs", "1"}), {SIGQUIT}, fake);
  EXPECT_EQ(result.signal, SIGQUIT);
  EXPECT_EQ(Said(result), std::vector<std::string>{"quorvint: ended by SIGQUIT"});
  ASSERT_GT(fake, 0);
  int status = 0;
  ASSERT_EQ(waitpid(fake, &status, 0), fake);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_FALSE(ScratchLeft());
  EXPECT_FALSE(fs::exists(output()));
}

// Ctrl-C at a terminal reaches the whole foreground group: ffmpeg, in a group of its own, is not
// in it, so the show ends as a key would, the video is made and what it holds is told. The line
// on the request names it as it came (SIGTERM from a supervisor).
TEST_F(VideoRun, AStopRequestEndsTheShowAndTheVideoIsMade) {
  for (const auto& [signal, name] : {std::pair{SIGINT, "Ctrl+C"}, std::pair{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    fs::remove(output());
    pid_t fake = -1;
    ChildCommand command = Command("works", {"--video", "OUT"});
    // No --key-at, no --quiet.
    command.arguments.erase(command.arguments.begin() + 3, command.arguments.begin() + 6);
    const ChildResult result = SignalOnceStarted(command, {signal}, fake, signal == SIGINT);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, ClosingText());
    std::vector<std::string> told;  // the progress lines aside
    for (const std::string& line : Said(result)) {
      if (line.find("real time") == std::string::npos) told.push_back(line);
    }
    ASSERT_EQ(told.size(), 2u) << result.err;
    EXPECT_EQ(told[0], "quorvint: stopping on " + std::string(name) +
                           ": the show ends as at a key and the video is finished with what "
                           "was shown; a second " +
                           name + " stops at once and leaves no video");
    EXPECT_EQ(told[1].substr(0, 40), "quorvint: wrote " + output().string().substr(0, 24));
    EXPECT_EQ(ReadBytes(output()), Bytes("fake video\n"));
    EXPECT_FALSE(ScratchLeft());
  }
}

// A video is not written over a file of its name without --force, nor into a file that another
// run is writing; a file beside it that is not the program's unfinished one is left alone.
TEST_F(VideoRun, AVideoReplacesNoFileUnasked) {
  WriteBytes(output(), Bytes("mine\n"));
  WriteBytes(work_ / "show.partial.mp4", Bytes("also mine\n"));
  ChildResult result = RunChild(Command("works", {"--video", "OUT"}));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Said(result), std::vector<std::string>{"quorvint: the video " + output().string() +
                                                   " exists: add --force to replace it"});
  EXPECT_EQ(ReadBytes(output()), Bytes("mine\n"));
  result = RunChild(Command("works", {"--video", "OUT", "--force"}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadBytes(output()), Bytes("fake video\n"));
  EXPECT_EQ(ReadBytes(work_ / "show.partial.mp4"), Bytes("also mine\n"));
  EXPECT_FALSE(fs::exists(work_ / ".show.mp4.partial.mp4"));
}

TEST_F(VideoRun, TwoRunsIntoOneVideoAreRefused) {
  ChildCommand first = Command("stalls", {"--video", "OUT", "--jobs", "1"});
  Child running(first);
  std::string err;
  running.Read([&](int stream, const std::string& piece) {
    if (stream == 1) err += piece;
    return err.find("fake ffmpeg") != std::string::npos;
  });
  const ChildResult second = RunChild(Command("works", {"--video", "OUT", "--force"}));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(Said(second), std::vector<std::string>{"quorvint: the video " + output().string() +
                                                   " is being written by another run "
                                                   "(.show.mp4.partial.mp4)"});
  kill(running.pid(), SIGTERM);
  kill(running.pid(), SIGINT);
  EXPECT_EQ(running.Finish().exit_code, 130);
  EXPECT_FALSE(fs::exists(output()));
  EXPECT_FALSE(fs::exists(work_ / ".show.mp4.partial.mp4"));
}

// SIGKILL tidies nothing: ffmpeg joining the pieces dies with the program all the same, and the
// next video run removes the scratch folder and takes the unfinished file over.
TEST_F(VideoRun, SigkillDuringTheJoinTakesFfmpegAndTheNextRunTidies) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  pid_t fake = -1;
  const ChildResult killed =
      SignalOnceStarted(Command("joins-forever", {"--video", "OUT"}), {SIGKILL}, fake);
  EXPECT_EQ(killed.signal, SIGKILL);
  ASSERT_GT(fake, 0);
  int status = 0;
  ASSERT_EQ(waitpid(fake, &status, 0), fake);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(ScratchLeft());
  EXPECT_TRUE(fs::exists(work_ / ".show.mp4.partial.mp4"));
  const ChildResult next = RunChild(Command("works", {"--video", "OUT"}));
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(ReadBytes(output()), Bytes("fake video\n"));
  EXPECT_FALSE(ScratchLeft());
  EXPECT_FALSE(fs::exists(work_ / ".show.mp4.partial.mp4"));
}

// A hang-up ends the show as a key would; the video is made of what was shown.
TEST_F(VideoRun, AHangUpEndsTheShowAndTheVideoIsMade) {
  pid_t fake = -1;
  ChildCommand command = Command("works", {"--video", "OUT"});
  // No --key-at.
  command.arguments.erase(command.arguments.begin() + 3, command.arguments.begin() + 5);
  const ChildResult result = SignalOnceStarted(command, {SIGHUP}, fake);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, ClosingText());
  EXPECT_EQ(Said(result), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(output()), Bytes("fake video\n"));
  EXPECT_FALSE(ScratchLeft());
}

}  // namespace
