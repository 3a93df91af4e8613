// The signal handlers, async-signal-safe work only (atomics, clock_gettime, sem_post, write,
// rename, kill, _exit), and the watch thread that ends a run whose loop does not act on a second
// request, or that stops moving on after the first.
#include "hosts/posix/StopSignals.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

#include "hosts/posix/Leftovers.h"

namespace hosts {
namespace {

constexpr int kSignalExit = 130;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

struct FatalSignal {
  int number;
  const char* name;
};
// The signals whose default action ends the process, other than the stop requests and the ones
// that report the program's own faults (those are left to their defaults and the sanitizers).
constexpr FatalSignal kFatalSignals[] = {
    {SIGQUIT, "SIGQUIT"},     {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},     {SIGXCPU, "SIGXCPU"}, {SIGIO, "SIGIO"},
    {SIGPWR, "SIGPWR"},       {SIGSTKFLT, "SIGSTKFLT"},
};

// How long the host's loop has to end the run itself after a second request.
constexpr time_t kGraceSeconds = 2;
// How long a run asked to stop may go without moving on before it is stopped at once, and the line
// that says so.
constexpr int kStallSeconds = 10;
constexpr char kStallLine[] = "quorvint: nothing moved for 10 s after the request to stop\n";

// The same signal again within this of the request it made counts as that request: timeout(1)
// sends TERM to the program and then to its group, a shell script may kill both, and a key held
// down repeats; a person asking twice takes longer.
constexpr int64_t kSameRequestNs = 100'000'000;

std::atomic<int> g_requests{0};
std::atomic<int> g_last_signal{0};
std::atomic<int> g_first_signal{0};
std::atomic<int64_t> g_last_request_ns{0};
std::atomic<uint64_t> g_progress{0};
std::atomic<uint64_t> g_generation{0};  // one for each run, so a watch never outlives its run
std::atomic<bool> g_told{false};
bool g_stderr_terminal = false;  // set before the handlers are
sem_t g_wake;
std::once_flag g_watch_once;

size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

void Say(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, Length(text));
  (void)ignored;
}

void SayEnding(const char* what, const char* name, int set_aside) {
  Say("quorvint: ");
  Say(what);
  Say(name);
  if (set_aside > 0) Say("; unfinished files set aside as NAME.partial");
  Say("\n");
}

int64_t MonotonicNs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void OnStopSignal(int number) {
  const int64_t now = MonotonicNs();
  if (g_last_signal.load() == number && now - g_last_request_ns.load() < kSameRequestNs) return;
  g_last_signal = number;
  g_last_request_ns = now;
  const int count = g_requests.fetch_add(1) + 1;
  if (count == 1) g_first_signal = number;
  sem_post(&g_wake);
  if (count >= 3) {
    const int set_aside = TidyAfterSignal();
    SayEnding("stopped", "", set_aside);
    _exit(kSignalExit);
  }
}

void OnFatalSignal(int number) {
  const int set_aside = TidyAfterSignal();
  const char* name = "a signal";
  for (const FatalSignal& fatal : kFatalSignals) {
    if (fatal.number == number) name = fatal.name;
  }
  SayEnding("ended by ", name, set_aside);
  // Blocked while the handler runs: it ends the process with its own status on the return.
  signal(number, SIG_DFL);
  raise(number);
}

// Whether the run asked to stop went kStallSeconds without moving on; false as soon as a second
// request comes or another run starts.
bool Stalls(uint64_t generation) {
  uint64_t seen = g_progress.load();
  int still = 0;
  while (g_requests.load() < 2 && g_generation.load() == generation) {
    timespec deadline = {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    if (sem_timedwait(&g_wake, &deadline) == 0) continue;  // a request: looked at again
    const uint64_t now = g_progress.load();
    still = now == seen ? still + 1 : 0;
    seen = now;
    if (still >= kStallSeconds) return true;
  }
  return false;
}

void WatchRequests() {
  for (;;) {
    while (sem_wait(&g_wake) != 0 && errno == EINTR) {
    }
    const uint64_t generation = g_generation.load();
    if (g_requests.load() < 1) continue;
    if (g_requests.load() < 2) {
      if (Stalls(generation)) {
        Say(kStallLine);
        SayStoppedAtOnce();
        TidyAfterSignal();
        _exit(kSignalExit);
      }
      if (g_requests.load() < 2) continue;  // another run began
    }
    timespec left = {kGraceSeconds, 0};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
    SayStoppedAtOnce();
    TidyAfterSignal();
    _exit(kSignalExit);
  }
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The stop requests and the fatal signals wait for each other, so one tidy-up runs at a time.
  for (int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
  for (const FatalSignal& fatal : kFatalSignals) sigaddset(&action.sa_mask, fatal.number);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

void HandledSignals(sigset_t& set) {
  sigemptyset(&set);
  for (int stop : kStopSignals) sigaddset(&set, stop);
  for (const FatalSignal& fatal : kFatalSignals) sigaddset(&set, fatal.number);
}

}  // namespace

void InstallStopSignals() {
  g_generation.fetch_add(1);
  g_requests = 0;
  g_last_signal = 0;
  g_first_signal = 0;
  g_told = false;
  g_stderr_terminal = isatty(STDERR_FILENO) == 1;
  for (int ignored : kIgnoredSignals) signal(ignored, SIG_IGN);
  std::call_once(g_watch_once, [] {
    sem_init(&g_wake, 0, 0);
    const StopSignalsBlocked watch_takes_no_signals;
    std::thread(WatchRequests).detach();
  });
  for (int stop : kStopSignals) Handle(stop, OnStopSignal);
  for (const FatalSignal& fatal : kFatalSignals) Handle(fatal.number, OnFatalSignal);
}

int StopRequests() { return g_requests.load(); }

const char* FirstStopRequestName() {
  switch (g_first_signal.load()) {
    case SIGINT:
      return "Ctrl+C";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a stop request";
  }
}

void NoteProgress() { g_progress.fetch_add(1, std::memory_order_relaxed); }

void SayStoppedAtOnce(const char* tail) {
  if (g_told.exchange(true)) return;
  // A progress line in place on the terminal is cleared first.
  if (g_stderr_terminal) Say("\r\033[K");
  Say("quorvint: stopped at once");
  Say(tail);
  Say("\n");
}

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t handled;
  HandledSignals(handled);
  pthread_sigmask(SIG_BLOCK, &handled, &saved_);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void ResetSignalsInChild() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // Ignoring a signal discards it where it is pending.
  action.sa_handler = SIG_IGN;
  for (int stop : kStopSignals) sigaction(stop, &action, nullptr);
  action.sa_handler = SIG_DFL;
  for (int stop : kStopSignals) sigaction(stop, &action, nullptr);
  for (const FatalSignal& fatal : kFatalSignals) sigaction(fatal.number, &action, nullptr);
  for (int ignored : kIgnoredSignals) sigaction(ignored, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace hosts
