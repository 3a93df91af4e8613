// What a run leaves behind if a signal ends the process before it can finish: the files that grow
// under their finished names (renamed NAME.partial, so a file under its finished name is whole),
// the temporary files being written (removed, or waited for while they are being finished), the
// child processes (killed) and the scratch folder (emptied and removed). The parts of the run
// register here what they have open; TidyAfterSignal, called from a signal handler or a thread
// that is about to end the process, acts on it with async-signal-safe calls only.
//
// Registrations are lock-free and may come from any thread; each slot keeps its path under a
// sequence count, so the handler never acts on a path half written.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace hosts {

// A file growing under its finished name while this object lives.
class GrowingFileMark {
 public:
  GrowingFileMark() = default;
  explicit GrowingFileMark(const std::filesystem::path& path);
  ~GrowingFileMark();
  GrowingFileMark(const GrowingFileMark&) = delete;
  GrowingFileMark& operator=(const GrowingFileMark&) = delete;
  GrowingFileMark(GrowingFileMark&& other) noexcept;
  GrowingFileMark& operator=(GrowingFileMark&& other) noexcept;
  void Release();  // the file is finished (or already set aside)

 private:
  int slot_ = -1;
};

// A temporary file while this object lives. With `wait_for_writer` a tidy-up lets the writer
// finish it first (a whole frame is kept under its own name), for a while; a file written by a
// child process is removed at once. Ready() is false when the process is going down: then the
// file must not be made.
class TemporaryFileMark {
 public:
  TemporaryFileMark(const std::filesystem::path& path, bool wait_for_writer);
  ~TemporaryFileMark();
  TemporaryFileMark(const TemporaryFileMark&) = delete;
  TemporaryFileMark& operator=(const TemporaryFileMark&) = delete;
  bool Ready() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// A child process, killed by a tidy-up while registered.
void AddChildProcess(pid_t pid);
void RemoveChildProcess(pid_t pid);

// A scratch folder of the run's own, emptied and removed by a tidy-up while registered. It must
// hold files only.
void SetScratchFolder(const std::filesystem::path& path);
void ClearScratchFolder();

// True once a tidy-up has begun.
bool GoingDown();

// Removes the folders in `base` named PREFIX<pid>-... of this user whose process is gone: a run
// that a signal or a crash ended could not remove its own scratch folder.
void RemoveDeadScratchFolders(const std::filesystem::path& base, const std::string& prefix);

// Async-signal-safe. Removes the temporary files (after letting a writer finish, at most about a
// second), renames the growing files NAME.partial, removes the scratch folder and kills the
// children. Gives how many files were set aside. Later calls wait for the first to finish and
// give 0. The caller ends the process right after.
int TidyAfterSignal();

}  // namespace hosts
