// What the kernel tells of a process in /proc/PID/stat (Linux), read in one place: how long this
// process has existed (for --verbose's report of when the first picture was shown, which includes
// the program's own loading), and the fields a caller reads itself (a child's processor time).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hosts {

// Milliseconds since the kernel started this process, to the kernel's clock tick; nothing where
// the kernel does not say.
std::optional<double> MsSinceProgramStart();

// The fields of /proc/PID/stat from the third on, past the command's name (which may hold
// anything): field N is at [N - 3]. `pid` is a number or "self"; empty where the kernel does not
// say.
std::vector<std::string> ProcessStatFields(const std::string& pid);

}  // namespace hosts
