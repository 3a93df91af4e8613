// How every host presents the show round its picture: the thin border and the messages' timing.
#pragma once

#include "machine/Machine.h"

namespace hosts {

// The thin border: a margin of this many picture pixels (of the 320x200 mode) on every side,
// like a monitor's.
constexpr int kThinBorderPixels = 8;

// A message over the picture shows fully for this long, then fades out over kMessageFadeNs.
constexpr machine::TimeNs kMessageShowNs = 1'000'000'000;
constexpr machine::TimeNs kMessageFadeNs = 500'000'000;

}  // namespace hosts
