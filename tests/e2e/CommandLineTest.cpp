// The program itself on command lines it cannot use, and on data folders it cannot fully use:
// each gives its exit code and one line on standard error naming the problem, and nothing starts
// half-way.
#include <gtest/gtest.h>

#include "assets/ResourceLayout.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::BuiltResourceFile;
using testsupport::ChildResult;
using testsupport::ClosingText;
using testsupport::RunChild;
using testsupport::ShowFiles;
using testsupport::TempDir;
using testsupport::WriteBytes;
using testsupport::WriteDataDir;

struct BadCommandLine {
  const char* name;
  std::vector<std::string> arguments;  // "DATA" stands for a good data folder, "FILE" for a file
  int exit_code;
  const char* says;  // a part of the one line
};
void PrintTo(const BadCommandLine& c, std::ostream* out) { *out << c.name; }

const BadCommandLine kBadCommandLines[] = {
    {"UnknownOption", {"--frobnicate"}, 2, "unknown option --frobnicate"},
    {"Operand", {"quorvint.dat"}, 2, "unexpected argument"},
    {"MissingValue", {"--headless", "--key-at"}, 2, "--key-at needs a value"},
    {"KeyAtWords", {"--headless", "--key-at", "soon"}, 2, "bad value for --key-at"},
    {"KeyAtNegative", {"--headless", "--key-at=-3"}, 2, "bad value for --key-at"},
    {"KeyAtRowPastPattern", {"--headless", "--key-at", "4:64"}, 2, "bad value for --key-at"},
    {"KeyAtOrderPastByte", {"--headless", "--key-at", "256:0"}, 2, "bad value for --key-at"},
    {"KeyAtHugeSeconds", {"--headless", "--key-at", "99999999999999999999"}, 2, "--key-at"},
    {"KeyAtWithoutHeadless", {"--key-at", "3"}, 2, "--key-at needs --headless"},
    {"PaceZero", {"--headless", "--pace", "0"}, 2, "bad value for --pace"},
    {"PaceTooFast", {"--headless", "--pace", "1001"}, 2, "bad value for --pace"},
    {"PaceWord", {"--headless", "--pace=fast"}, 2, "bad value for --pace"},
    {"PaceNoneHeadless", {"--headless", "--pace", "none"}, 2, "--pace none"},
    {"DataDirMissing", {"--headless", "--data-dir", "/no/such/folder"}, 2, "no such directory"},
    {"DataDirIsAFile", {"--headless", "--data-dir", "FILE"}, 2, "not a directory"},
    {"RecordUnderAFile", {"--headless", "--data-dir", "DATA", "--record", "FILE/rec"}, 1, "FILE"},
    {"RecordIsAFile", {"--headless", "--data-dir", "DATA", "--record", "FILE"}, 1, "FILE"},
    {"VideoWithoutFfmpeg", {"--headless", "--data-dir", "DATA", "--video", "out.mp4"}, 1, "ffmpeg"},
};

class CommandLine : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(CommandLine, EndsWithItsCodeAndOneLine) {
  TempDir dir;
  const std::filesystem::path file = dir / "a-file";
  WriteBytes(file, {1, 2, 3});
  WriteDataDir(dir.path());
  std::vector<std::string> arguments;
  for (std::string a : GetParam().arguments) {
    if (a == "DATA") a = dir.path().string();
    if (a.rfind("FILE", 0) == 0) a = file.string() + a.substr(4);
    arguments.push_back(a);
  }
  // No ffmpeg can be found on this PATH.
  const ChildResult result = RunChild({BuiltProgram("quorvint"), arguments, {"PATH=/nonexistent"}});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, GetParam().exit_code);
  const std::vector<std::string> lines = result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind("quorvint: ", 0), 0u) << lines[0];
  std::string says = GetParam().says;
  if (says == "FILE") says = file.string();
  EXPECT_NE(lines[0].find(says), std::string::npos) << lines[0];
  EXPECT_EQ(result.out, "");  // the show never started: no closing text
}

INSTANTIATE_TEST_SUITE_P(Bad, CommandLine, ::testing::ValuesIn(kBadCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the show headless on `dir` for two virtual seconds.
ChildResult ShortHeadlessRun(const std::filesystem::path& dir) {
  return RunChild({BuiltProgram("quorvint"),
                   {"--headless", "--data-dir", dir.string(), "--key-at", "2", "--pace", "20"}});
}

TEST(DataFolder, MissingFilesAreNamedOnceEachAndTheShowDoesWhatItCan) {
  TempDir dir;
  ShowFiles files;
  files.resource.reset();
  WriteDataDir(dir.path(), files);
  const ChildResult result = ShortHeadlessRun(dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, ClosingText());
  ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find("quorvint.dat is missing"), std::string::npos) << result.err;
}

// The front end looks at quorvint.dat before the show and warns once when it cannot be the file
// the scenes expect (its size, its records' headers); the show then runs on.
TEST(DataFolder, AResourceFileOfTheWrongShapeIsWarnedAboutOnce) {
  std::vector<uint8_t> cut = BuiltResourceFile();
  cut.resize(kTunnelPlanesOffset + 100);
  std::vector<uint8_t> longer = BuiltResourceFile();
  longer.resize(kResourceFileBytes + 4096);
  std::vector<uint8_t> lying = BuiltResourceFile();
  lying[kFinalePictureOffset] = 'X';
  for (const auto& [what, bytes] : {std::pair{"cut", cut},
                                    {"longer", longer},
                                    {"lying", lying},
                                    {"empty", std::vector<uint8_t>{}}}) {
    TempDir dir;
    ShowFiles files;
    files.resource = bytes;
    WriteDataDir(dir.path(), files);
    const ChildResult result = ShortHeadlessRun(dir.path());
    EXPECT_EQ(result.exit_code, 0) << what;
    EXPECT_EQ(result.out, ClosingText()) << what;
    ASSERT_EQ(result.ErrLines().size(), 1u) << what << ": " << result.err;
    EXPECT_NE(result.err.find("quorvint.dat"), std::string::npos) << what << ": " << result.err;
  }
}

}  // namespace
