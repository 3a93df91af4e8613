// A moment of the show, as every host names one: a virtual time, a song position (order:row) or,
// as a starting point, a scene. Also the number syntax the command line and the page share.
#pragma once

#include <cstdint>
#include <string>

#include "machine/Machine.h"

namespace hosts {

constexpr int kSceneCount = 9;

// A moment of the run: a virtual time, the first refresh at which the song playing has reached
// order:row (the order index equal and the row at least that row), or (for a starting point) the
// first refresh of a scene.
struct When {
  enum class Kind { kTime, kPosition, kScene };
  Kind kind = Kind::kTime;
  machine::TimeNs time_ns = 0;
  uint8_t order = 0;
  uint8_t row = 0;
  uint8_t scene = 0;  // 1 to kSceneCount
  bool operator==(const When&) const = default;
};

// "12.5" (seconds) or "order:row"; false when the text is neither.
bool ParseWhen(const std::string& text, When& when);
// As ParseWhen, and also "scene:N" (N from 1 to kSceneCount).
bool ParseStartAt(const std::string& text, When& when);
// The moment as ParseStartAt reads it back.
std::string WhenText(const When& when);

// A whole decimal number from `low` to `high`, nothing else in the text.
bool ParseInt(const std::string& text, int low, int high, int& out);
// Seconds with at most nine decimals ("12.5"), kept in whole nanoseconds so nothing rounds.
bool ParseSeconds(const std::string& text, machine::TimeNs& out);
// Seconds as the command line writes them: "1200", "12.5".
std::string SecondsText(machine::TimeNs ns);

}  // namespace hosts
