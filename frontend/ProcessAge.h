// How long this process has existed, as the kernel counts it (for --verbose's report of when the
// first picture was shown, which includes the program's own loading).
#pragma once

#include <optional>

namespace frontend {

// Milliseconds since the kernel started this process, to the kernel's clock tick; nothing where
// the kernel does not say.
std::optional<double> MsSinceProgramStart();

}  // namespace frontend
