// The program itself on command lines it cannot use, and on data folders it cannot fully use:
// each gives its exit code and one line on standard error naming the problem, and nothing starts
// half-way. Data files reached through links are followed, as the machine's DOS follows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "assets/ResourceLayout.h"
#include "tests/support/BadCommandLines.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::BuiltResourceFile;
using testsupport::ChildResult;
using testsupport::ClosingText;
using testsupport::kBadCommandLines;
using testsupport::NeedsData;
using testsupport::ReadText;
using testsupport::RunChild;
using testsupport::ShowFiles;
using testsupport::TempDir;
using testsupport::WithPaths;
using testsupport::WriteBytes;
using testsupport::WriteDataDir;

namespace fs = std::filesystem;

class CommandLine : public ::testing::TestWithParam<testsupport::BadCommandLine> {};

TEST_P(CommandLine, EndsWithItsCodeAndOneLine) {
  TempDir dir;
  const std::filesystem::path file = dir / "a-file";
  WriteBytes(file, {1, 2, 3});
  if (NeedsData(GetParam())) WriteDataDir(dir.path());
  // No ffmpeg can be found on this PATH.
  const ChildResult result =
      RunChild({.program = BuiltProgram("quorvint"),
                .arguments = WithPaths(GetParam().arguments, dir.path(), file),
                .environment = {"PATH=/nonexistent"}});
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

// What the parser lets through but the program refuses before the show as a bad command line:
// a data folder named in the environment that is no folder, a frame range that cannot hold a
// frame.
struct BadSurroundings {
  const char* name;
  std::vector<std::string> arguments;    // "DATA" and "FILE" as in the table above
  std::vector<std::string> environment;  // "FILE" stands for the file here too
  const char* says;
};
void PrintTo(const BadSurroundings& c, std::ostream* out) { *out << c.name; }

const BadSurroundings kBadSurroundings[] = {
    {"DataVariableMissing",
     {"--headless"},
     {"QUORVINT_DATA=/no/such/folder"},
     "bad value for QUORVINT_DATA: no such directory: /no/such/folder"},
    {"DataVariableIsAFile",
     {"--headless"},
     {"QUORVINT_DATA=FILE"},
     "bad value for QUORVINT_DATA: not a directory"},
    {"RangeEndsBeforeItBegins",
     {"--headless", "--data-dir", "DATA", "--record", "DATA", "--record-from", "5", "--record-to",
      "4.5"},
     {},
     "--record-from is not before --record-to"},
};

class Surroundings : public ::testing::TestWithParam<BadSurroundings> {};

TEST_P(Surroundings, EndAsABadCommandLineWithOneLine) {
  TempDir dir;
  const std::filesystem::path file = dir / "a-file";
  WriteBytes(file, {1, 2, 3});
  WriteDataDir(dir.path());
  std::vector<std::string> environment;
  for (const std::string& e : GetParam().environment) {
    const size_t at = e.find("=FILE");
    environment.push_back(at == std::string::npos ? e : e.substr(0, at + 1) + file.string());
  }
  const ChildResult result =
      RunChild({.program = BuiltProgram("quorvint"),
                .arguments = WithPaths(GetParam().arguments, dir.path(), file),
                .environment = environment});
  EXPECT_EQ(result.exit_code, 2);
  const std::vector<std::string> lines = result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind("quorvint: " + std::string(GetParam().says), 0), 0u) << lines[0];
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "trace.txt"));
}

INSTANTIATE_TEST_SUITE_P(Bad, Surroundings, ::testing::ValuesIn(kBadSurroundings),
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

// The program looks at quorvint.dat before the show and warns once when it cannot be the file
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

// Data files that are links, as installed or shared data often are: followed to the file (inside
// the folder or not, by an absolute or a relative path), and the show is the same as on the files
// themselves.
TEST(DataFolder, LinkedDataFilesAreFollowed) {
  TempDir store, data, plain_record, linked_record;
  WriteDataDir(store.path());
  fs::create_symlink(store / "quorvint.dat", data / "quorvint.dat");
  fs::create_symlink(fs::relative(store / "quorvint.s3m", data.path()), data / "QUORVINT.S3M");
  fs::create_symlink(store / "dravok.s3m", data / "dravok.s3m");
  const auto record = [](const fs::path& dir, const fs::path& into) {
    return RunChild({BuiltProgram("quorvint"),
                     {"--headless", "--data-dir", dir.string(), "--key-at", "9", "--record",
                      into.string(), "--record-to", "0", "--quiet"}});
  };
  const ChildResult plain = record(store.path(), plain_record.path());
  const ChildResult linked = record(data.path(), linked_record.path());
  EXPECT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_EQ(linked.err, "");
  EXPECT_EQ(linked.out, ClosingText());
  EXPECT_EQ(ReadText(linked_record / "trace.txt"), ReadText(plain_record / "trace.txt"));
  EXPECT_NE(ReadText(linked_record / "trace.txt").find("mode=13"), std::string::npos);
}

// Something other than a file under the resource file's name: the warning says what it is, the
// show runs on without the pictures (and never waits on a pipe).
struct NotAFile {
  const char* name;
  std::function<void(const fs::path& path)> make;
  const char* says;
};
void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.name; }

const NotAFile kNotFiles[] = {
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder"},
    {"NamedPipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     "is a named pipe"},
    {"LinkToNothing", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); },
     "is a link that leads nowhere"},
    {"LinkLoop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
     "is a link that cannot be followed (Too many levels of symbolic links)"},
};

// A short run on the test data with `kind` made under `file`'s name in place of the file.
ChildResult RunWithNotAFileAs(const NotAFile& kind, const std::string& file, TempDir& dir) {
  ShowFiles files;
  (file == "quorvint.dat" ? files.resource : files.first_song).reset();
  WriteDataDir(dir.path(), files);
  kind.make(dir / file);
  return ShortHeadlessRun(dir.path());
}

class ResourceFileName : public ::testing::TestWithParam<NotAFile> {};

TEST_P(ResourceFileName, HeldByWhatIsNotAFileIsSaidSo) {
  TempDir dir;
  const ChildResult result = RunWithNotAFileAs(GetParam(), "quorvint.dat", dir);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, ClosingText());
  EXPECT_EQ(result.ErrLines(),
            std::vector<std::string>{"quorvint: warning: quorvint.dat in " + dir.path().string() +
                                     " " + GetParam().says + ", not a file the show can read"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResourceFileName, ::testing::ValuesIn(kNotFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The same under a module's name: the show cannot start, and the one line that says so tells
// what stands there instead of calling it missing.
class ModuleName : public ::testing::TestWithParam<NotAFile> {};

TEST_P(ModuleName, HeldByWhatIsNotAFileIsSaidSo) {
  TempDir dir;
  const ChildResult result = RunWithNotAFileAs(GetParam(), "quorvint.s3m", dir);
  EXPECT_EQ(result.exit_code, 1);
  const std::string says = "quorvint: cannot start the show: no quorvint.s3m in " +
                           dir.path().string() + ". quorvint.s3m in " + dir.path().string() + " " +
                           GetParam().says + ", not a file the show can read. Looked at";
  EXPECT_EQ(result.err.rfind(says, 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModuleName, ::testing::ValuesIn(kNotFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A host ULTRASND far too long for the DOS environment: one line, and the show goes on without
// the card.
TEST(Environment, AVeryLongUltrasndIsOneLineAndTheShowGoesOn) {
  TempDir dir;
  WriteDataDir(dir.path());
  const ChildResult result =
      RunChild({BuiltProgram("quorvint"),
                {"--headless", "--data-dir", dir.path().string(), "--key-at", "2", "--sound", "on"},
                {"ULTRASND=" + std::string(100000, '2')}});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, ClosingText());
  ASSERT_EQ(result.ErrLines().size(), 1u) << result.err.substr(0, 300);
  EXPECT_NE(result.err.find("ignoring ULTRASND"), std::string::npos) << result.err.substr(0, 300);
  EXPECT_LT(result.err.size(), 200u);
}

}  // namespace
