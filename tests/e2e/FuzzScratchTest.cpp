// The fuzz targets' scratch folders: a process that crashed leaves its folder, and the next one
// removes it; folders of processes still running, and anything else, stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

// A process id that was used and is free again.
pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(FuzzScratch, TheNextRunRemovesTheFoldersOfCrashedRuns) {
  const fs::path gone = "/tmp/quorvint-fuzz-" + std::to_string(GonePid()) + "-test01";
  const fs::path alive = "/tmp/quorvint-fuzz-" + std::to_string(getpid()) + "-test02";
  const fs::path other = "/tmp/quorvint-fuzz-notapid-test03";
  for (const fs::path& dir : {gone, alive, other}) {
    fs::create_directories(dir);
    testsupport::WriteBytes(dir / "song.s3m", {1, 2, 3});
  }
  testsupport::Child child(
      {testsupport::BuiltProgram("quorvint-fuzz-replay-module_load"),
       {(fs::path(QUORVINT_SOURCE_DIR) / "fuzz" / "corpus" / "module_load" / "busy-card")
            .string()}});
  const std::string own = "quorvint-fuzz-" + std::to_string(child.pid()) + "-";
  const testsupport::ChildResult run = child.Finish();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(alive / "song.s3m"));
  EXPECT_TRUE(fs::exists(other / "song.s3m"));
  // Its own is gone when it ends.
  for (const fs::directory_entry& e : fs::directory_iterator("/tmp")) {
    EXPECT_NE(e.path().filename().string().rfind(own, 0), 0u) << e.path();
  }
  fs::remove_all(alive);
  fs::remove_all(other);
}

}  // namespace
