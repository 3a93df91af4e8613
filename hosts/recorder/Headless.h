// The headless recorder: the presentation on the virtual clock with no window and no audio
// device, ending by itself (keys pressed as --key-at says, else 10 s after the second module
// starts, and at the time limit at the latest), optionally recording. Callable as a library
// function for the tests and the benchmarks.
#pragma once

#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"

namespace hosts {

constexpr int kTimeLimitExit = 124;  // the run did not end 5 s after the time limit's key

// Runs the whole presentation; gives its exit code, or kFailureExit when it cannot start
// or a recording fails (one line on standard error says why).
int RunHeadless(const Options& options);

}  // namespace hosts
