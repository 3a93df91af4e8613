// The record folder: a recording goes into a folder of its own. One that holds an earlier
// recording, or files of someone else, is refused unless --force (which removes the earlier
// recording's files first, and leaves the others); the data folder is refused always; a folder
// another run is recording into is refused at once. Each refusal is one line before the show,
// and leaves the folder as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "tests/e2e/RecordingChecks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

using e2e::CountLines;
using testsupport::BuiltProgram;
using testsupport::BuiltResourceFile;
using testsupport::ChildResult;
using testsupport::ReadBytes;
using testsupport::RunChild;
using testsupport::TempDir;
using testsupport::WriteBytes;
using testsupport::WriteDataDir;

namespace fs = std::filesystem;

class RecordFolder : public ::testing::Test {
 protected:
  RecordFolder() { WriteDataDir(data_.path()); }

  ChildResult Record(const fs::path& folder, const std::string& key_at,
                     std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--headless", "--data-dir",    data_.path().string(),
                                          "--record",   folder.string(), "--key-at",
                                          key_at,       "--sound",       "off",
                                          "--quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunChild({BuiltProgram("quorvint"), arguments});
  }

  static size_t Frames(const fs::path& folder) {
    return static_cast<size_t>(
        std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                      [](const auto& entry) { return entry.path().extension() == ".png"; }));
  }

  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static void ExpectRefused(const ChildResult& result, const std::string& says) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");  // the show never started
    ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
    EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
  }

  TempDir data_, work_;
};

TEST_F(RecordFolder, AnEarlierRecordingIsRefusedAndReplacedOnlyWithForce) {
  const fs::path folder = work_ / "rec";
  ASSERT_EQ(Record(folder, "3").exit_code, 0);
  const std::vector<std::string> first = Names(folder);
  ExpectRefused(Record(folder, "1"), "holds an earlier recording (" +
                                         std::to_string(Frames(folder)) +
                                         " frames, 2 other files): add --force to replace it");
  EXPECT_EQ(Names(folder), first);
  // Stale .partial files count as an earlier recording too.
  WriteBytes(folder / "audio.wav.partial", {1, 2, 3});
  // Replaced: the folder then holds this run's frames alone, as many as its trace has lines.
  const ChildResult forced = Record(folder, "1", {"--force"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(Frames(folder), CountLines(folder / "trace.txt"));
  EXPECT_LT(Frames(folder), first.size() / 2);
  EXPECT_FALSE(fs::exists(folder / "audio.wav.partial"));
}

TEST_F(RecordFolder, OtherFilesAreRefusedAndKeptBesideARecordingWithForce) {
  const fs::path folder = work_ / "rec";
  fs::create_directories(folder / "notes");
  WriteBytes(folder / "README", {'h', 'i'});
  ExpectRefused(Record(folder, "1"), "holds other files (README, notes): name a new or empty");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"README", "notes"}));
  EXPECT_EQ(Record(folder, "1", {"--force"}).exit_code, 0);
  EXPECT_EQ(ReadBytes(folder / "README"), (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_TRUE(fs::is_directory(folder / "notes"));
  EXPECT_GT(Frames(folder), 0u);
}

TEST_F(RecordFolder, TheDataFolderIsRefusedEvenWithForce) {
  // The data folder itself, by another spelling, and a folder holding a copy of a data file.
  fs::create_directories(work_ / "copy");
  WriteBytes(work_ / "copy" / "QUORVINT.DAT", BuiltResourceFile());
  for (const fs::path& folder : {data_.path(), data_.path() / ".", work_ / "copy"}) {
    const std::vector<std::string> before = Names(folder);
    ExpectRefused(Record(folder, "1", {"--force"}), "is a data folder");
    EXPECT_EQ(Names(folder), before) << folder;
  }
}

// Another run holds the folder's lock (taken here the way the recorder takes it).
TEST_F(RecordFolder, AFolderInUseIsRefusedAtOnce) {
  const fs::path folder = work_ / "rec";
  fs::create_directories(folder);
  const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  ExpectRefused(Record(folder, "1"), "is in use by another recording");
  EXPECT_TRUE(fs::is_empty(folder));
  close(lock);
  EXPECT_EQ(Record(folder, "1").exit_code, 0);
}

// The folder cannot be made: the line gives the system's reason.
TEST_F(RecordFolder, AFolderThatCannotBeMadeIsRefusedWithTheReason) {
  WriteBytes(work_ / "a-file", {1});
  ExpectRefused(Record(work_ / "a-file", "1"), "a-file: Not a directory");
  ExpectRefused(Record(work_ / "a-file" / "rec", "1"), "rec: Not a directory");
}

// A run that records no frame says so: the range never began. The trace alone is asked for
// with --record-to 0.
TEST_F(RecordFolder, ARecordingOfNoFrameFailsUnlessTheTraceAloneWasAskedFor) {
  const ChildResult empty = Record(work_ / "empty", "2", {"--record-from", "order:200"});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.ErrLines(), std::vector<std::string>{"quorvint: no frame was recorded: the show "
                                                       "never reached --record-from order:200:0"});
  EXPECT_GT(CountLines(work_ / "empty" / "trace.txt"), 100u);  // the trace is whole
  const ChildResult trace_alone = Record(work_ / "trace", "2", {"--record-to", "0"});
  EXPECT_EQ(trace_alone.exit_code, 0) << trace_alone.err;
  EXPECT_EQ(trace_alone.err, "");
  EXPECT_EQ(Frames(work_ / "trace"), 0u);
}

// --force starts the folder afresh: links under the recording's names go (what they lead to is
// left as it was), and the new files are the folder's own.
TEST_F(RecordFolder, ForceReplacesLinksAndWritesNothingThroughThem) {
  const fs::path folder = work_ / "rec";
  fs::create_directories(folder);
  for (const char* name : {"trace.txt", "audio.wav", "console.txt", "frame-000100.png.tmp"}) {
    WriteBytes(work_ / (std::string("outside-") + name), {'k', 'e', 'e', 'p'});
    fs::create_symlink(work_ / (std::string("outside-") + name), folder / name);
  }
  std::vector<std::string> arguments = {"--headless", "--data-dir",    data_.path().string(),
                                        "--record",   folder.string(), "--key-at",
                                        "3",          "--quiet",       "--force"};
  const ChildResult run = RunChild({BuiltProgram("quorvint"), arguments});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const char* name : {"trace.txt", "audio.wav", "console.txt"}) {
    EXPECT_EQ(ReadBytes(work_ / (std::string("outside-") + name)),
              (std::vector<uint8_t>{'k', 'e', 'e', 'p'}))
        << name;
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / name))) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "trace.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "frame-000100.png.tmp")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "frame-000100.png")));
}

}  // namespace
