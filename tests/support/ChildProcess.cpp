// Child processes for the tests: posix_spawn with pipes for the output, poll to read
// them while the child runs, waitpid for the status.
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "tests/support/Files.h"

// Starts a program with a controlled environment, output and limits, then gathers what it writes
// and how it ends. The Child constructor makes the pipes, lists the descriptor changes for the new
// process, lowers the limits briefly and spawns. Read collects both streams into result_ and may
// be called several times; Finish drains what is left and reaps the process. pid_ above zero means
// there is still a process to reap, which is what the destructor goes by.
extern char** environ;

namespace testsupport {
namespace {

// An entry without '=' is returned whole, because find then gives npos; this lets a bare "NAME" in
// the changes match its variable.
std::string Name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// A final newline adds no empty line at the end, and empty error text gives an empty list.
std::vector<std::string> ChildResult::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::filesystem::path BuiltProgram(const std::string& name) {
  return std::filesystem::path(QUORVINT_BIN_DIR) / name;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = Name(*entry);
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "ULTRASND" ||
        name == "QUORVINT_DATA" || name == "SDL_VIDEODRIVER" || name == "SDL_AUDIODRIVER") {
      continue;
    }
    environment.push_back(*entry);
  }
  // The window keeps its settings under XDG_CONFIG_HOME and show maps under XDG_CACHE_HOME: a
  // child's go into folders of the test's own, never the user's.
  static const TempDir config;
  // Being static, the two folders are made at the first call and shared by later children of this
  // test process, so settings one child saves are there for the next.
  static const TempDir cache;
  std::erase_if(environment, [](const std::string& e) {
    return Name(e) == "XDG_CONFIG_HOME" || Name(e) == "XDG_CACHE_HOME";
  });
  environment.push_back("XDG_CONFIG_HOME=" + config.path().string());
  environment.push_back("XDG_CACHE_HOME=" + cache.path().string());
  // Applied last, so a test can put back a variable dropped above or choose its own XDG folders.
  // The old entry goes first, which keeps one entry per name.
  for (const std::string& change : changes) {
    const std::string name = Name(change);
    std::erase_if(environment, [&](const std::string& e) { return Name(e) == name; });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

Child::Child(const ChildCommand& command) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of this and other children; the copies made by
  // dup2 stay open. A stray write end in another process would hold back the end of the stream.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (command.out) {
    case Stdout::kRead:
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      break;
    case Stdout::kClosed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case Stdout::kBrokenPipe:
      // With the only read end closed before the spawn, the child's first write already finds the
      // pipe broken. The -1 makes Read treat the stream as ended.
      close(out[0]);
      out[0] = -1;
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      break;
    case Stdout::kFull:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!command.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  }
  std::vector<std::string> arguments = {command.program.string()};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  const std::vector<std::string> environment = ChildEnvironment(command.environment);
  // argv and envp only point into the strings above, so those vectors must stay unchanged until
  // posix_spawn returns.
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // The child inherits the limits (no core file from a signal a test sends, and the size limit
  // asked for); the test's own are back as soon as the child has started.
  rlimit saved_size = {}, saved_core = {};
  getrlimit(RLIMIT_FSIZE, &saved_size);
  getrlimit(RLIMIT_CORE, &saved_core);
  rlimit no_core = saved_core;
  // Only the soft limit is lowered; an unprivileged process could not raise a hard limit again
  // afterwards.
  no_core.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &no_core);
  if (command.file_size_limit > 0) {
    rlimit limited = saved_size;
    limited.rlim_cur = command.file_size_limit;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (command.own_group) {
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  const int spawned =
      posix_spawn(&pid_, command.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  setrlimit(RLIMIT_FSIZE, &saved_size);
  setrlimit(RLIMIT_CORE, &saved_core);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or read would never report the end of the output.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + command.program.string() + ": " +
                             std::strerror(spawned));
  }
}

Child::~Child() {
  // The guard matters: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void Child::Read(const Reader& until, const std::vector<int>& extra_fds) {
  std::vector<int> fds = {out_fd_, err_fd_};
  fds.insert(fds.end(), extra_fds.begin(), extra_fds.end());
  std::vector<bool> open(fds.size(), true);
  for (size_t i = 0; i < fds.size(); ++i) open[i] = fds[i] >= 0;
  char buffer[4096];
  for (;;) {
    std::vector<pollfd> polled;
    std::vector<size_t> index;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (open[i]) {
        polled.push_back({fds[i], POLLIN, 0});
        index.push_back(i);
      }
    }
    // Done when the child's own streams have ended (the extra ones may stay open).
    if (!open[0] && !open[1]) return;
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll: " + std::string(std::strerror(errno)));
    }
    for (size_t k = 0; k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      const size_t i = index[k];
      // One read per ready descriptor does not block, and a hang-up also counts as ready. Output
      // beyond 4096 bytes is picked up in the next round.
      const ssize_t got = read(fds[i], buffer, sizeof buffer);
      if (got <= 0) {
        open[i] = false;
        continue;
      }
      const std::string piece(buffer, static_cast<size_t>(got));
      if (i == 0) result_.out += piece;
      if (i == 1) result_.err += piece;
      // Stopping here loses nothing: unread output stays in the pipes for the next Read or Finish.
      if (until && until(static_cast<int>(i), piece)) return;
    }
  }
}

ChildResult Child::Finish() {
  // Reading comes before waiting, since a child blocked on a full pipe would never exit.
  Read(nullptr);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // The process is reaped, so the destructor must not signal a number the system may reuse.
  pid_ = -1;
  if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ChildResult RunChild(const ChildCommand& command) {
  Child child(command);
  return child.Finish();
}

}  // namespace testsupport
