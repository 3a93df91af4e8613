// Runs one of the built programs as a child process with its own environment, and keeps its exit
// status and what it wrote on standard output and standard error. For the cases a run in-process
// cannot show: exit codes of the program itself, its messages, signals.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  std::string out;
  std::string err;
  std::vector<std::string> ErrLines() const;
};

// Where the child's standard output goes: a pipe the test reads, nowhere (closed), a pipe whose
// reader is gone before the child starts, or a device that is always full.
enum class Stdout { kRead, kClosed, kBrokenPipe, kFull };

struct ChildCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments = {};  // without the program's name
  // Added to (or replacing) the test's own environment, "NAME=value"; "NAME" alone removes it.
  std::vector<std::string> environment = {};
  std::filesystem::path directory = {};  // the working directory; empty: the test's
  Stdout out = Stdout::kRead;
  uint64_t file_size_limit = 0;  // RLIMIT_FSIZE for the child in bytes; 0: the test's own
  // A process group of its own, led by the child, so a test can signal the group as a terminal
  // does at Ctrl-C (kill(-pid, SIGINT)).
  bool own_group = false;
};

// A program built beside the tests ("quorvint", "quorvint-pack").
std::filesystem::path BuiltProgram(const std::string& name);

// The environment a child gets: the test's own without what would steer the program (a display,
// ULTRASND, QUORVINT_DATA), with `changes` applied.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes);

// A running child whose standard output and error are read while it runs.
class Child {
 public:
  explicit Child(const ChildCommand& command);
  ~Child();  // kills and reaps a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Reads its output until `until` says stop (called with each new piece of standard output or
  // error) or both streams end. Extra file descriptors to watch may be given: `until` is then
  // also called for what they deliver, with their index.
  using Reader = std::function<bool(int stream, const std::string& piece)>;
  void Read(const Reader& until, const std::vector<int>& extra_fds = {});
  // Reads everything, waits for the end and gives the outcome.
  ChildResult Finish();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  ChildResult result_;
};

// Starts, reads everything, waits.
ChildResult RunChild(const ChildCommand& command);

}  // namespace testsupport
