// Child processes: started with an argument vector (never a shell), marked in Leftovers before
// they run, waited for while the stop-signal watch is told that the run moves on.
#include "hosts/posix/ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "hosts/posix/FileWrites.h"
#include "hosts/posix/Leftovers.h"
#include "hosts/posix/ProcStat.h"
#include "hosts/posix/StopSignals.h"

extern char** environ;

namespace hosts {
namespace {

// The processor time a child has used so far, in clock ticks (0 once it cannot be read).
unsigned long long CpuTicks(pid_t pid) {
  const std::vector<std::string> fields = ProcessStatFields(std::to_string(pid));
  if (fields.size() < 13) return 0;
  // Fields 14 and 15: the time in user and in kernel mode.
  return std::strtoull(fields[14 - 3].c_str(), nullptr, 10) +
         std::strtoull(fields[15 - 3].c_str(), nullptr, 10);
}

// Waits for the child, telling the stop-signal watch that the run moves on while the child
// works: one that has stopped working for good is not waited for past a stop request.
}  // namespace

int Wait(pid_t pid) {
  int status = 0;
  unsigned long long ticks = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      RemoveChildProcess(pid);
      return -1;
    }
    const unsigned long long now = CpuTicks(pid);
    if (now != ticks) NoteProgress();
    ticks = now;
    timespec pause = {0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
  RemoveChildProcess(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t Spawn(const std::vector<std::string>& arguments, int stdin_fd, int stdout_fd) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Every signal held while the child has the program's handlers: one that came then would run
  // them in the child. The child waits to be marked in Leftovers before it starts the program, so
  // that whatever ends this process from then on takes the child with it; a child whose parent
  // died first finds the pipe closed and ends. A child that cannot start the program says why on
  // a pipe that the exec closes.
  int go[2];
  int report[2];
  if (pipe2(go, O_CLOEXEC) != 0) return -1;
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(go[0]);
    close(go[1]);
    return -1;
  }
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  // A child started by the main thread dies with the program, even by SIGKILL, which tidies
  // nothing: the kernel sends it SIGKILL when the thread that forked it ends, and the main
  // thread's end is the process's. (A child started by a worker thread gets no such signal, as
  // the worker may end first; it reads the picture pipe, which ends with the program.)
  const pid_t parent = getpid();
  const bool dies_with_parent = gettid() == parent;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec. A group of its own: Ctrl-C at the
    // terminal reaches the whole foreground group, and ffmpeg would end the video at once while
    // the show still ends as a key would. The program ends ffmpeg itself when it must.
    close(go[1]);
    char marked = 0;
    ssize_t got;
    while ((got = read(go[0], &marked, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) _exit(127);
    if (dies_with_parent && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)) {
      _exit(127);
    }
    setpgid(0, 0);
    ResetSignalsInChild();
    if ((stdin_fd < 0 || dup2(stdin_fd, STDIN_FILENO) >= 0) &&
        (stdout_fd < 0 || dup2(stdout_fd, STDOUT_FILENO) >= 0)) {
      execve(argv[0], argv.data(), environ);
    }
    const int why = errno;
    const ssize_t ignored = write(report[1], &why, sizeof why);
    (void)ignored;
    _exit(127);
  }
  close(go[0]);
  close(report[1]);
  if (pid < 0) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    close(go[1]);
    close(report[0]);
    return -1;
  }
  AddChildProcess(pid);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  // Started while a signal ends the process: the tidy-up may have passed the children already.
  if (GoingDown()) kill(pid, SIGKILL);
  const char marked = 1;
  const bool told = write(go[1], &marked, 1) == 1;
  close(go[1]);
  int why = 0;
  ssize_t got;
  while ((got = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (!told || got > 0) {
    kill(pid, SIGKILL);
    Wait(pid);
    return -1;
  }
  return pid;
}

int RunProgram(const std::vector<std::string>& arguments, int stdin_fd, pid_t* started) {
  const pid_t pid = Spawn(arguments, stdin_fd);
  if (started != nullptr) *started = pid;
  if (pid < 0) return -1;
  return Wait(pid);
}

int RunProgramReading(const std::vector<std::string>& arguments, std::string& out) {
  out.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(arguments, -1, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  char buffer[4096];
  for (ssize_t n; (n = ReadRetrying(fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  return Wait(pid);
}

}  // namespace hosts
