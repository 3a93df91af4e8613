// What signals do to a run. Ctrl-C, SIGTERM and SIGHUP are requests to stop: the handler only
// counts them (the same signal again within 0.1 s is the same request), and the host's own loop
// looks at the count (the first ends the presentation as a key would, the second stops it at once).
// Should the loop not act on a second request within a second or two (a child that takes no more
// data, a pipe nobody reads), or should a run asked to stop once go 10 s without moving on, a watch
// thread ends the process; a third request ends it from the handler. SIGPIPE and SIGXFSZ are
// ignored, so a closed pipe or a file-size limit fails the write as a full disk does. The other
// signals that end a process (SIGQUIT, SIGUSR1, SIGALRM, ...) still end it, but only after
// Leftovers has tidied up; whatever ends the process by these paths, it leaves no file that looks
// finished and is not.
#pragma once

#include <csignal>

namespace hosts {

void InstallStopSignals();
int StopRequests();  // how many have come since InstallStopSignals
// What the first request was, as the user would name it: "Ctrl+C", "SIGTERM" or "SIGHUP".
const char* FirstStopRequestName();
// The run moved on: a refresh handled, frames taken by a child, a child's output grown. Any
// thread.
void NoteProgress();

// Prints "quorvint: stopped at once" (on a terminal, over the progress line) the first time
// either the host's loop or the watch thread
// gives up on the run.
// `tail` follows on the same line ("; unfinished files set aside as NAME.partial").
void SayStoppedAtOnce(const char* tail = "");

// Blocks the handled signals on the calling thread while it lives, so that threads started
// meanwhile (which inherit the mask) never take them: they all reach the thread that runs the
// show, and two sent together are both counted before it looks again.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

// In a child forked to start another program, once it is in a process group of its own and
// before the exec: a stop request that reached it while it was still in the program's group (a
// Ctrl-C at the terminal, sent to the whole group) is discarded, and the signals the program
// handles or ignores are back at their defaults, none blocked. Async-signal-safe.
void ResetSignalsInChild();

}  // namespace hosts
