// Stopping the program from outside and starting it where it cannot show anything. A stop signal
// (Ctrl-C, SIGTERM, a hang-up) in any scene of a headless run ends the show as a key would
// (closing text, exit 0) within a second of virtual time; two at once end it at once, unless they
// are the same signal twice (one request); a key due
// before the keyboard handler is in place still ends the show; without a display the window front
// end says so and points to --headless; without a sound device it says so first, with no lines of
// the sound library before its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tests/e2e/RecordingChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using e2e::CountLines;
using testsupport::BuiltProgram;
using testsupport::Child;
using testsupport::ChildCommand;
using testsupport::ChildResult;
using testsupport::ClosingText;
using testsupport::RunChild;
using testsupport::ShowFiles;
using testsupport::TempDir;
using testsupport::WriteDataDir;

constexpr int kRefreshesPerSecond = 70;

// A headless run of the fixture show whose trace goes into a pipe the test reads as it is
// written, so the test knows how far the show has got (give or take what the pipe holds).
class TracedRun {
 public:
  TracedRun() {
    WriteDataDir(data_.path());
    const std::filesystem::path trace = record_ / "trace.txt";
    if (mkfifo(trace.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    // Read and write: the open does not wait for the child, and never sees an end of file.
    trace_fd_ = open(trace.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    fcntl(trace_fd_, F_SETPIPE_SZ, 4096);  // keep the child close behind the reader
    child_ = std::make_unique<Child>(
        ChildCommand{BuiltProgram("quorvint"),
                     {"--headless", "--data-dir", data_.path().string(), "--record",
                      record_.path().string(), "--record-to", "0", "--sound", "off", "--quiet"}});
  }
  ~TracedRun() { close(trace_fd_); }

  pid_t pid() const { return child_->pid(); }

  // Reads until the trace has `lines` lines, then calls `act`; then reads to the end.
  ChildResult RunWith(size_t lines, const std::function<void()>& act) {
    bool acted = false;
    child_->Read(
        [&](int stream, const std::string& piece) {
          if (stream == 2) trace_ += piece;
          if (!acted && Lines().size() >= lines) {
            acted = true;
            lines_when_acted_ = Lines().size();
            act();
          }
          return false;
        },
        {trace_fd_});
    ChildResult result = child_->Finish();
    char buffer[4096];
    for (ssize_t got; (got = read(trace_fd_, buffer, sizeof buffer)) > 0;)
      trace_.append(buffer, got);
    return result;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(trace_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  size_t lines_when_acted() const { return lines_when_acted_; }

 private:
  TempDir data_;
  TempDir record_;
  int trace_fd_ = -1;
  std::unique_ptr<Child> child_;
  std::string trace_;
  size_t lines_when_acted_ = 0;
};

struct Moment {
  const char* scene;
  size_t refresh;  // the signal goes out once the trace has this many lines
  int signal;
};
void PrintTo(const Moment& c, std::ostream* out) { *out << c.scene; }

// The fixture show's scenes by refresh: 1 to 261, then about 180 per scene for Scenes 2 to 8,
// the finale from about 1790.
const Moment kMoments[] = {
    {"AtTheStart", 1, SIGTERM},         {"IntroWalk", 120, SIGINT},
    {"OpeningWarp", 330, SIGTERM},      {"Tunnel", 520, SIGTERM},
    {"WordMap", 800, SIGINT},           {"SecondWarp", 1080, SIGTERM},
    {"FlipPicture", 1240, SIGTERM},     {"FastTunnel", 1390, SIGINT},
    {"WarpWindow", 1580, SIGTERM},      {"Finale", 1900, SIGTERM},
    {"HangUpInTheTunnel", 600, SIGHUP}, {"HangUpInTheFinale", 1950, SIGHUP},
};

class StopSignal : public ::testing::TestWithParam<Moment> {};

TEST_P(StopSignal, EndsTheShowAsAKeyWouldWithinASecond) {
  TracedRun run;
  const pid_t pid = run.pid();
  const int signal = GetParam().signal;
  const ChildResult result = run.RunWith(GetParam().refresh, [&] { kill(pid, signal); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, ClosingText());
  EXPECT_EQ(result.err, "");
  // The child runs ahead of the reader by what the pipe and its own buffer hold (8192 bytes,
  // about 63 lines); within a second of the signal after that the show is over.
  const size_t lines = run.Lines().size();
  EXPECT_GE(lines, run.lines_when_acted());
  EXPECT_LT(lines, run.lines_when_acted() + 8192 / 128 + kRefreshesPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Moments, StopSignal, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return std::string(info.param.scene); });

TEST(StopSignal, TwoRequestsTogetherEndAtOnce) {
  TracedRun run;
  const pid_t pid = run.pid();
  // Held still while both arrive, so the front end sees them at the same refresh.
  const ChildResult result = run.RunWith(500, [&] {
    kill(pid, SIGSTOP);
    kill(pid, SIGTERM);
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
  });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 130);
  EXPECT_EQ(result.out, "");  // no closing text
  // The console was growing under its name: set aside (the trace is the test's pipe).
  EXPECT_EQ(result.err, "quorvint: stopped at once; unfinished files set aside as NAME.partial\n");
}

// The same signal twice in a row, as timeout(1) sends TERM to the program and then to its group,
// is one request: the show ends as a key would.
TEST(StopSignal, TheSameSignalTwiceAtOnceIsOneRequest) {
  for (const int signal : {SIGTERM, SIGINT}) {
    TracedRun run;
    const pid_t pid = run.pid();
    const ChildResult result = run.RunWith(500, [&] {
      kill(pid, signal);
      kill(pid, signal);
    });
    EXPECT_EQ(result.signal, 0) << signal;
    EXPECT_EQ(result.exit_code, 0) << signal;
    EXPECT_EQ(result.out, ClosingText()) << signal;
    EXPECT_EQ(result.err, "") << signal;
  }
}

// A key due before the program's keyboard handler is in place is pressed as soon as it is: the
// show ends at once instead of running to the time limit.
TEST(KeyAtTheStart, EndsTheShowAtOnce) {
  for (const std::vector<std::string>& key :
       std::vector<std::vector<std::string>>{{"--key-at", "0"},
                                             {"--key-at", "order:0"},
                                             {"--key-at", "0.001"},
                                             {"--time-limit", "0.001"}}) {
    TempDir data, record;
    WriteDataDir(data.path());
    std::vector<std::string> arguments = {"--headless",
                                          "--data-dir",
                                          data.path().string(),
                                          "--record",
                                          record.path().string(),
                                          "--record-to",
                                          "0",
                                          "--quiet"};
    arguments.insert(arguments.end(), key.begin(), key.end());
    const ChildResult result = RunChild({BuiltProgram("quorvint"), arguments});
    EXPECT_EQ(result.exit_code, 0) << key[1] << ": " << result.err;
    EXPECT_EQ(result.out, ClosingText()) << key[1];
    // The walk's first test of the key ends it; the closing text follows within a second.
    EXPECT_LT(CountLines(record / "trace.txt"), size_t{kRefreshesPerSecond}) << key[1];
  }
}

// The window player where there is nothing to show a window on. The data folder lacks the
// first module, so a run that went ahead anyway would end by itself with the loader's line.
struct NoDisplay {
  const char* name;
  std::vector<std::string> environment;
};
void PrintTo(const NoDisplay& c, std::ostream* out) { *out << c.name; }

class WithoutADisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(WithoutADisplay, SaysSoAndPointsToHeadless) {
  TempDir data;
  ShowFiles files;
  files.first_song.reset();
  WriteDataDir(data.path(), files);
  const ChildResult result = RunChild({BuiltProgram("quorvint"),
                                       {"--data-dir", data.path().string()},
                                       GetParam().environment,
                                       data.path()});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 69) << result.err;
  EXPECT_NE(result.err.find("quorvint: no display: use --headless"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("cannot load"), std::string::npos) << result.err;
}

const NoDisplay kNoDisplays[] = {
    {"DriverThatCannotOpen", {"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"}},
    // No DISPLAY, no WAYLAND_DISPLAY, no SDL_VIDEODRIVER: SDL would fall back to a driver that
    // shows nothing.
    {"NoneAtAll", {"SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR"}},
    // Set but empty: as if unset, not a driver asked for by name.
    {"EmptyDriverName", {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR"}},
};

INSTANTIATE_TEST_SUITE_P(Displays, WithoutADisplay, ::testing::ValuesIn(kNoDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// The sound library cannot read its configuration (as on a machine without a sound card, it
// writes its own error lines): the window's first words on standard error are its own, saying the
// music plays silently.
TEST(WithoutASoundDevice, TheWindowSaysSoBeforeAnyoneElse) {
  TempDir data;
  WriteDataDir(data.path(), ShowFiles{});
  Child child({BuiltProgram("quorvint"),
               {"--data-dir", data.path().string(), "--sound", "auto"},
               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=alsa",
                "ALSA_CONFIG_PATH=" + (data.path() / "no-such.conf").string()},
               data.path()});
  std::string err;
  child.Read([&](int stream, const std::string& piece) {
    if (stream == 1) err += piece;
    return err.find('\n') != std::string::npos;
  });
  EXPECT_EQ(err.rfind("quorvint: no audio device (", 0), 0u) << err;
  EXPECT_NE(err.find("the music plays silently"), std::string::npos) << err;
}

// A data folder without the music: refused before the show starts, window or headless, in one
// message naming the missing files, where the data was looked for and how to point at it.
struct WithoutMusicCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

class WithoutTheMusic : public ::testing::TestWithParam<WithoutMusicCase> {};

TEST_P(WithoutTheMusic, TheProgramSaysOnceWhereItLookedBeforeTheShow) {
  TempDir data;
  ShowFiles files;
  files.first_song.reset();
  files.second_song.reset();
  files.resource.reset();
  WriteDataDir(data.path(), files);
  std::vector<std::string> environment = GetParam().environment;
  environment.push_back("QUORVINT_DATA=" + data.path().string());
  const ChildResult result =
      RunChild({BuiltProgram("quorvint"), GetParam().arguments, environment, data.path()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.out, "");
  for (const std::string& part :
       {"quorvint: cannot start the show: no quorvint.dat, no quorvint.s3m and no dravok.s3m in " +
            data.path().string() + ". Looked at, in order:",
        std::string("--data-dir (not given)"), "QUORVINT_DATA=" + data.path().string(),
        std::string("--data-dir DIR"), std::string("QUORVINT_DATA=DIR")}) {
    EXPECT_NE(result.err.find(part), std::string::npos) << part << " in " << result.err;
  }
  EXPECT_EQ(result.err.rfind("quorvint: cannot start the show", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find("missing"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("cannot load"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(data.path() / "trace.txt"));
}

const WithoutMusicCase kWithoutMusic[] = {
    {"Window", {}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}},
    {"Headless", {"--headless"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Fronts, WithoutTheMusic, ::testing::ValuesIn(kWithoutMusic),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
