// The window front end: the presentation on the real clock in an SDL window with sound.
#pragma once

#include "frontend/Options.h"

namespace frontend {

// Runs the presentation in a window; gives its exit code, or 1 (with one line on standard error)
// when there is no display or the window cannot be made.
int RunWindow(const Options& options);

}  // namespace frontend
