// The stop-signal handler: async-signal-safe work only (an atomic count, write, _exit).
#include "frontend/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace frontend {
namespace {

// Counts SIGINT and SIGTERM together in one atomic that the handler raises and StopRequests reads.
// Two signals only raise the count; the third ends the process.
std::atomic<int> g_requests{0};

void OnStopSignal(int) {
  const int count = g_requests.fetch_add(1) + 1;
  if (count >= 3) {
    static const char kMessage[] = "quorvint: stopped\n";
    const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    // _exit runs no exit handlers and flushes no stdio buffers, neither of which is allowed in a
    // signal handler.
    _exit(130);
  }
}

}  // namespace

void InstallStopSignals() {
  g_requests = 0;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Lets restartable system calls resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopRequests() { return g_requests.load(); }

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, &saved_);
}

// Puts back the saved mask rather than unblocking, so nested blocks work.
StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace frontend
