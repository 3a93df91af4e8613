// Standard output that cannot take what the program writes: closed before the start (the trace
// must not take its number), a pipe whose reader has gone (SIGPIPE must not end the run), a full
// device. Each ends with exit status 1 and one line giving the system's reason, and a recording
// made meanwhile is whole.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/RecordingChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using e2e::FrameProblems;
using e2e::GrowingFileProblems;
using testsupport::BuiltProgram;
using testsupport::ChildCommand;
using testsupport::ChildResult;
using testsupport::ClosingText;
using testsupport::ReadBytes;
using testsupport::RunChild;
using testsupport::Stdout;
using testsupport::TempDir;
using testsupport::WriteDataDir;

namespace fs = std::filesystem;

struct BadStdout {
  const char* name;
  std::vector<std::string> arguments;  // "DATA" and "REC" stand for the folders
  Stdout out;
  const char* reason;
  const char* program = "quorvint";
};
void PrintTo(const BadStdout& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kRecording = {"--headless", "--data-dir", "DATA", "--record",
                                             "REC",        "--key-at",   "3",    "--quiet"};

const BadStdout kBadStdouts[] = {
    {"HelpToAFullDevice", {"--help"}, Stdout::kFull, "No space left on device"},
    {"VersionToAFullDevice", {"--version"}, Stdout::kFull, "No space left on device"},
    {"HelpToAPipeNobodyReads", {"--help"}, Stdout::kBrokenPipe, "Broken pipe"},
    {"ClosingTextToAFullDevice", kRecording, Stdout::kFull, "No space left on device"},
    {"ClosingTextToAPipeNobodyReads", kRecording, Stdout::kBrokenPipe, "Broken pipe"},
    {"ClosingTextToAClosedStream", kRecording, Stdout::kClosed, "Bad file descriptor"},
    {"PackHelpToAFullDevice",
     {"--help"},
     Stdout::kFull,
     "No space left on device",
     "quorvint-pack"},
    {"UnpackHelpToAFullDevice",
     {"--help"},
     Stdout::kFull,
     "No space left on device",
     "quorvint-unpack"},
};

class StandardOutput : public ::testing::TestWithParam<BadStdout> {};

TEST_P(StandardOutput, FailsWithOneLineAndLeavesTheRecordingWhole) {
  TempDir data, record;
  WriteDataDir(data.path());
  ChildCommand command{BuiltProgram(GetParam().program)};
  for (std::string a : GetParam().arguments) {
    if (a == "DATA") a = data.path().string();
    if (a == "REC") a = record.path().string();
    command.arguments.push_back(a);
  }
  command.out = GetParam().out;
  const ChildResult result = RunChild(command);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find(std::string(GetParam().program) +
                            ": cannot write to standard output: " + GetParam().reason),
            std::string::npos)
      << result.err;
  if (GetParam().arguments != kRecording) return;
  EXPECT_EQ(FrameProblems(record.path()), std::vector<std::string>{});
  EXPECT_EQ(GrowingFileProblems(record.path()), std::vector<std::string>{});
  // Every line of the trace is a refresh's, up to the key's; the closing text is in console.txt.
  const std::vector<uint8_t> bytes = ReadBytes(record / "trace.txt");
  std::istringstream trace(std::string(bytes.begin(), bytes.end()));
  size_t lines = 0;
  for (std::string line; std::getline(trace, line); ++lines) {
    ASSERT_EQ(line.rfind("frame=" + std::to_string(lines) + " ", 0), 0u) << line;
  }
  EXPECT_GT(lines, 3u * 70);
  const std::vector<uint8_t> console = ReadBytes(record / "console.txt");
  EXPECT_EQ(std::string(console.begin(), console.end()), ClosingText());
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardOutput, ::testing::ValuesIn(kBadStdouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
