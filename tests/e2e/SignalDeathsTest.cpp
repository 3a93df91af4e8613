// Signals that end a recording before it is finished. Those the program can catch leave every file
// consistent: what was growing under its finished name (trace, sound, console) is renamed
// NAME.partial, no frame is left half written, and one line says so; the process still ends by
// the signal (or with 130 for a third stop request). SIGKILL cannot be caught: the files stay
// under their names, yet the trace still ends with a line and the WAV header claims no more
// than the file holds. Each signal is sent once the trace has a known number of lines, well after
// the music started.
#include <gtest/gtest.h>
#include <signal.h>

#include "machine/Machine.h"
#include "tests/e2e/RecordingChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using e2e::CountLines;
using e2e::FrameProblems;
using e2e::GrowingFileProblems;
using e2e::ReadWavSizes;
using e2e::TraceWatch;
using e2e::WavSizes;
using testsupport::BuiltProgram;
using testsupport::Child;
using testsupport::ChildResult;
using testsupport::TempDir;
using testsupport::WriteDataDir;

namespace fs = std::filesystem;

constexpr size_t kLinesBeforeTheSignal = 700;  // about 10 s in: the card has played for seconds

// Records the fixture show and sends `signals` (held still meanwhile, so that all arrive
// together) once the trace has kLinesBeforeTheSignal lines.
ChildResult RecordUntilSignalled(const fs::path& record, const std::vector<int>& signals) {
  TempDir data;
  WriteDataDir(data.path());
  const TraceWatch watch(record);
  Child child({BuiltProgram("quorvint"),
               {"--headless", "--data-dir", data.path().string(), "--record", record.string(),
                "--jobs", "2", "--quiet"}});
  bool sent = false;
  child.Read(
      [&](int, const std::string&) {
        if (sent || watch.Lines() < kLinesBeforeTheSignal) return false;
        sent = true;
        kill(child.pid(), SIGSTOP);
        for (int signal : signals) kill(child.pid(), signal);
        kill(child.pid(), SIGCONT);
        return true;
      },
      {watch.Fd()});
  EXPECT_TRUE(sent) << "the run ended before its trace had " << kLinesBeforeTheSignal << " lines";
  return child.Finish();
}

struct Death {
  const char* name;
  std::vector<int> signals;
  int ended_by;   // the signal that ends the process, or 0 for an exit status
  int exit_code;  // when it exits
  const char* says;
};
void PrintTo(const Death& c, std::ostream* out) { *out << c.name; }

const Death kDeaths[] = {
    {"Quit", {SIGQUIT}, SIGQUIT, -1, "quorvint: ended by SIGQUIT"},
    {"User1", {SIGUSR1}, SIGUSR1, -1, "quorvint: ended by SIGUSR1"},
    {"User2", {SIGUSR2}, SIGUSR2, -1, "quorvint: ended by SIGUSR2"},
    {"Alarm", {SIGALRM}, SIGALRM, -1, "quorvint: ended by SIGALRM"},
    {"CpuTimeLimit", {SIGXCPU}, SIGXCPU, -1, "quorvint: ended by SIGXCPU"},
    {"Profiler", {SIGPROF}, SIGPROF, -1, "quorvint: ended by SIGPROF"},
    {"ThirdStopRequest", {SIGINT, SIGTERM, SIGHUP}, 0, 130, "quorvint: stopped"},
    // Stopped at once by the program itself: its recording is cut, and set aside as well.
    {"SecondStopRequest", {SIGINT, SIGTERM}, 0, 130, "quorvint: stopped at once"},
};

class CaughtDeath : public ::testing::TestWithParam<Death> {};

TEST_P(CaughtDeath, SetsTheGrowingFilesAsideAndLeavesNoHalfFrame) {
  TempDir record;
  const ChildResult result = RecordUntilSignalled(record.path(), GetParam().signals);
  EXPECT_EQ(result.signal, GetParam().ended_by);
  if (GetParam().ended_by == 0) {
    EXPECT_EQ(result.exit_code, GetParam().exit_code);
  }
  EXPECT_EQ(result.ErrLines(),
            std::vector<std::string>{std::string(GetParam().says) +
                                     "; unfinished files set aside as NAME.partial"});
  for (const char* name : {"trace.txt", "audio.wav", "console.txt"}) {
    EXPECT_FALSE(fs::exists(record / name)) << name;
    EXPECT_TRUE(fs::exists(record / (std::string(name) + ".partial"))) << name;
  }
  EXPECT_EQ(FrameProblems(record.path()), std::vector<std::string>{});
  // The set-aside files are still good as far as they go.
  EXPECT_EQ(GrowingFileProblems(record.path(), ".partial", false), std::vector<std::string>{});
  EXPECT_GE(CountLines(record / "trace.txt.partial"), kLinesBeforeTheSignal);
}

INSTANTIATE_TEST_SUITE_P(Signals, CaughtDeath, ::testing::ValuesIn(kDeaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UncaughtDeath, LeavesATraceOfWholeLinesAndAWavThatClaimsNoMoreThanItHolds) {
  TempDir record;
  const ChildResult result = RecordUntilSignalled(record.path(), {SIGKILL});
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(FrameProblems(record.path(), true), std::vector<std::string>{});
  EXPECT_EQ(GrowingFileProblems(record.path(), "", false), std::vector<std::string>{});
  EXPECT_GE(CountLines(record / "trace.txt"), kLinesBeforeTheSignal);
  // The header was brought up to date while the card played: a reader hears most of it.
  const std::optional<WavSizes> wav = ReadWavSizes(record / "audio.wav");
  ASSERT_TRUE(wav);
  EXPECT_GT(wav->claimed, 0u);
  EXPECT_GE(wav->claimed + machine::kAudioRate * 4, wav->held);
}

}  // namespace
