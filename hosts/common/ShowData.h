// What every host knows of the show it runs: the names of its data files, how long its finale
// plays when nobody ends the show, the key that then ends it, and the exit code of a run its host
// stopped.
#pragma once

#include <optional>

#include "machine/Machine.h"

namespace hosts {

inline constexpr const char* kResourceFileName = "quorvint.dat";
inline constexpr const char* kFirstSongName = "quorvint.s3m";
inline constexpr const char* kSecondSongName = "dravok.s3m";  // the finale's
inline constexpr const char* kDataFileNames[] = {kResourceFileName, kFirstSongName,
                                                 kSecondSongName};

// The finale plays this long after the second module is opened before a show left alone ends (a
// headless run presses its key, the window with --loop starts the show again).
inline constexpr machine::TimeNs kFinaleHoldNs = 10'000'000'000ull;
// A key a host presses on the virtual clock is let go this long after.
inline constexpr machine::TimeNs kKeyHoldNs = 20'000'000ull;

// When the finale has played for kFinaleHoldNs, and not before `now`; nothing while the second
// module has not been opened.
std::optional<machine::TimeNs> FinaleHeldAt(const machine::Machine& m, machine::TimeNs now = 0);
// Esc pressed at `at` and let go kKeyHoldNs later, on the virtual clock.
void PressEsc(machine::Machine& m, machine::TimeNs at);

// The exit code of a run its host stopped (a seek replacing it, the page's stop); never reported.
inline constexpr int kStoppedExit = 255;

}  // namespace hosts
