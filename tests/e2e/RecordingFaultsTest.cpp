// A recording that cannot be written to the end: a disk that fills (a small tmpfs, where the test
// may mount one), a file that refuses every byte (/dev/full in its place), a file-size limit
// (RLIMIT_FSIZE, whose SIGXFSZ the program ignores to see EFBIG). The run ends cleanly with one
// line naming the file and the reason and one that says the recording is cut short, and what is
// left in the folder is either whole or plainly not a finished file: no .tmp file, every frame a
// whole PNG, a WAV whose header agrees with its length, and the trace, the console and the sound
// of every cut recording set aside as NAME.partial.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/e2e/RecordingChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

extern char** environ;

namespace {

using e2e::FrameProblems;
using e2e::GrowingFileProblems;
using testsupport::BuiltProgram;
using testsupport::Child;
using testsupport::ChildCommand;
using testsupport::ChildResult;
using testsupport::ReadBytes;
using testsupport::RunChild;
using testsupport::TempDir;
using testsupport::WriteDataDir;

namespace fs = std::filesystem;

std::vector<std::string> RecordArguments(const fs::path& data, const fs::path& record) {
  return {"--headless",    "--data-dir", data.string(), "--record",
          record.string(), "--key-at",   "8",           "--quiet"};
}

// The run ended for the reason the test gave it.
void ExpectTheReason(const std::string& err,
                     const std::string& reason = "No space left on device") {
  EXPECT_NE(err.find("quorvint: cannot write"), std::string::npos) << err;
  EXPECT_NE(err.find(reason), std::string::npos) << err;
}

// Once, on one line, naming the file; then, when the recording was cut short (`cut`), the last
// line says so.
void ExpectOneLineNaming(const std::string& err, const std::string& file, bool cut = true) {
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), cut ? 2 : 1) << err;
  const std::string first = err.substr(0, err.find('\n'));
  EXPECT_NE(first.find(file), std::string::npos) << err;
  EXPECT_EQ(err.substr(first.size() + 1),
            cut ? "quorvint: the recording is cut short; unfinished files set aside as "
                  "NAME.partial\n"
                : "")
      << err;
}

struct FullFile {
  const char* name;
  const char* file;    // made a link to /dev/full before the run
  const char* called;  // what the message calls it
  bool cut;  // the recording stops short (the console fails only at the end, all else whole)
};
void PrintTo(const FullFile& c, std::ostream* out) { *out << c.name; }

const FullFile kFullFiles[] = {
    {"Frame", "frame-000100.png.tmp", "frame-000100.png", true},
    {"Trace", "trace.txt", "trace.txt", true},
    {"Audio", "audio.wav", "audio.wav", true},
    {"Console", "console.txt", "console.txt", false},
};

class RecordingIntoAFullFile : public ::testing::TestWithParam<FullFile> {
 protected:
  ChildResult Record() {
    WriteDataDir(data_.path());
    fs::create_symlink("/dev/full", record_ / GetParam().file);
    return RunChild({BuiltProgram("quorvint"), RecordArguments(data_.path(), record_.path())});
  }
  TempDir data_, record_;
};

TEST_P(RecordingIntoAFullFile, EndsCleanlyAndLeavesNoBrokenFrame) {
  const ChildResult result = Record();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  ExpectTheReason(result.err);
  EXPECT_EQ(FrameProblems(record_.path()), std::vector<std::string>{});
  EXPECT_EQ(GrowingFileProblems(record_.path()), std::vector<std::string>{});
}

// The first failure is the only one reported, and it names the file, console.txt included.
TEST_P(RecordingIntoAFullFile, SaysSoOnceNamingTheFile) {
  ExpectOneLineNaming(Record().err, GetParam().called, GetParam().cut);
}

INSTANTIATE_TEST_SUITE_P(Files, RecordingIntoAFullFile, ::testing::ValuesIn(kFullFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// In a mount namespace of its own (with a user namespace when the test is not root), mounts a
// tmpfs of `size` (read-only if asked) on `mount_point`, runs the program recording into it, and
// copies what it left into `copy`. The exit status is the program's, or 77 when no tmpfs could be
// mounted.
int RunOnSmallDisk(const fs::path& mount_point, const std::string& size,
                   const std::vector<std::string>& arguments, const fs::path& out,
                   const fs::path& err, const fs::path& copy, bool read_only = false) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0) {
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", read_only ? MS_RDONLY : 0,
              ("size=" + size).c_str()) != 0) {
      _exit(77);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string program = BuiltProgram("quorvint").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      _exit(78);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    fs::copy(mount_point, copy, fs::copy_options::recursive, ignored);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SmallDisk {
  const char* name;
  const char* size;
  std::vector<std::string> arguments;  // besides the recording's own
};
void PrintTo(const SmallDisk& c, std::ostream* out) { *out << c.name; }

// Sizes and settings that make the frames, the sound or the trace fill the disk.
const SmallDisk kSmallDisks[] = {
    {"Frames", "120k", {}},
    {"Sound", "400k", {"--record-to", "0"}},
    {"Trace", "40k", {"--record-to", "0", "--sound", "off"}},
};

class RecordingOnAFullDisk : public ::testing::TestWithParam<SmallDisk> {
 protected:
  // The exit code, or 77 when the test cannot mount a disk.
  int Record() {
    WriteDataDir(data_.path());
    fs::create_directory(work_ / "disk");
    std::vector<std::string> arguments = RecordArguments(data_.path(), work_ / "disk" / "rec");
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const int code = RunOnSmallDisk(work_ / "disk", GetParam().size, arguments, work_ / "out",
                                    work_ / "err", work_ / "copy");
    const std::vector<uint8_t> err = ReadBytes(work_ / "err");
    err_.assign(err.begin(), err.end());
    return code;
  }
  TempDir data_, work_;
  std::string err_;
};

TEST_P(RecordingOnAFullDisk, EndsCleanlyAndLeavesNoBrokenFrame) {
  const int code = Record();
  if (code == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(code, 1) << err_;
  ExpectTheReason(err_);
  ASSERT_TRUE(fs::exists(work_ / "copy" / "rec"));
  EXPECT_EQ(FrameProblems(work_ / "copy" / "rec"), std::vector<std::string>{});
}

// The sound and the trace cut where the disk filled are not left under their finished names (a
// WAV whose header counts fewer bytes than it holds, a trace ending inside a line).
TEST_P(RecordingOnAFullDisk, LeavesNoHalfWrittenFileUnderItsName) {
  if (Record() == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(GrowingFileProblems(work_ / "copy" / "rec"), std::vector<std::string>{});
}

TEST_P(RecordingOnAFullDisk, SaysSoOnce) {
  if (Record() == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  ExpectOneLineNaming(err_, "");
}

INSTANTIATE_TEST_SUITE_P(Disks, RecordingOnAFullDisk, ::testing::ValuesIn(kSmallDisks),
                         [](const auto& info) { return std::string(info.param.name); });

// A file-size limit: the file that reaches it is set aside like one on a full disk.
struct SizeLimit {
  const char* name;
  uint64_t bytes;
  std::vector<std::string> arguments;  // besides the recording's own
  const char* file;                    // the one that reaches the limit
};
void PrintTo(const SizeLimit& c, std::ostream* out) { *out << c.name; }

const SizeLimit kSizeLimits[] = {
    {"Frame", 1024, {"--sound", "off"}, "frame-"},
    {"Sound", 400'000, {"--record-to", "0"}, "audio.wav"},
    {"Trace", 40'000, {"--record-to", "0", "--sound", "off"}, "trace.txt"},
};

class RecordingUnderAFileSizeLimit : public ::testing::TestWithParam<SizeLimit> {};

TEST_P(RecordingUnderAFileSizeLimit, EndsCleanlyAndSetsTheFileAside) {
  TempDir data, record;
  WriteDataDir(data.path());
  ChildCommand command{BuiltProgram("quorvint"), RecordArguments(data.path(), record.path())};
  command.arguments.insert(command.arguments.end(), GetParam().arguments.begin(),
                           GetParam().arguments.end());
  command.file_size_limit = GetParam().bytes;
  const ChildResult result = RunChild(command);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  ExpectTheReason(result.err, "File too large");
  ExpectOneLineNaming(result.err, GetParam().file);
  EXPECT_EQ(FrameProblems(record.path()), std::vector<std::string>{});
  EXPECT_EQ(GrowingFileProblems(record.path()), std::vector<std::string>{});
  // Whichever file reached the limit, the recording is cut: none of its growing files keeps its
  // finished name.
  for (const char* name : {"trace.txt", "console.txt"}) {
    EXPECT_FALSE(fs::exists(record / name)) << name;
    EXPECT_TRUE(fs::exists(record / (std::string(name) + ".partial"))) << name;
  }
  EXPECT_FALSE(fs::exists(record / "audio.wav"));
}

INSTANTIATE_TEST_SUITE_P(Limits, RecordingUnderAFileSizeLimit, ::testing::ValuesIn(kSizeLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// A record folder on a read-only disk, or one that would have to be made there: nothing runs.
TEST(RecordingOnAReadOnlyDisk, EndsBeforeTheShowWithOneLineNamingTheFolder) {
  for (const char* folder : {"", "rec"}) {
    TempDir data, work;
    WriteDataDir(data.path());
    fs::create_directory(work / "disk");
    const fs::path record = work / "disk" / folder;
    const int code = RunOnSmallDisk(work / "disk", "100k", RecordArguments(data.path(), record),
                                    work / "out", work / "err", work / "copy", true);
    if (code == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::vector<uint8_t> err_bytes = ReadBytes(work / "err");
    const std::string err(err_bytes.begin(), err_bytes.end());
    EXPECT_EQ(code, 1) << folder;
    ExpectOneLineNaming(err, record.string(), false);
    EXPECT_NE(err.find("Read-only file system"), std::string::npos) << err;
    EXPECT_TRUE(ReadBytes(work / "out").empty()) << folder;  // no show, no closing text
  }
}

// The trace followed through a named pipe whose reader goes away: the run ends at the next write
// with one line (SIGPIPE does not end it), and the frames written are whole.
TEST(RecordingIntoAPipe, WhoseReaderGoesEndsCleanlyWithOneLine) {
  TempDir data, record;
  WriteDataDir(data.path());
  ASSERT_EQ(mkfifo((record / "trace.txt").c_str(), 0600), 0);
  // Open before the child, without waiting: the child's open then finds its reader.
  const int reader = open((record / "trace.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Child child({BuiltProgram("quorvint"), RecordArguments(data.path(), record.path())});
  bool read_some = false;
  child.Read(
      [&](int stream, const std::string& piece) {
        read_some = stream == 2 && piece.find('\n') != std::string::npos;
        return read_some;
      },
      {reader});
  close(reader);
  const ChildResult result = child.Finish();
  ASSERT_TRUE(read_some);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  ExpectTheReason(result.err, "Broken pipe");
  ExpectOneLineNaming(result.err, "trace.txt");
  EXPECT_EQ(FrameProblems(record.path()), std::vector<std::string>{});
}

}  // namespace
