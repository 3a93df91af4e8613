// Ctrl-C and SIGTERM as requests to stop: the handler only counts them, and the front end's own
// loop looks at the count (the first ends the presentation as a key would, the second stops it at
// once). Should the loop not be listening, a third request ends the process from the handler.
#pragma once

#include <csignal>

namespace frontend {

void InstallStopSignals();
int StopRequests();  // how many have come since InstallStopSignals

// Blocks the stop signals on the calling thread while it lives, so that threads started meanwhile
// (which inherit the mask) never take them: they all reach the thread that runs the show, and two
// sent together are both counted before it looks again.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace frontend
