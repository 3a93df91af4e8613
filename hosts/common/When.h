// Moments of the show as the user writes them, one grammar for --start-at, --key-at,
// --record-from, --record-to and the page's ?start-at=: a time as players write it (150, 61.5,
// 2:30, 1:02:30, 2m30s), a song position that cannot be taken for a time (order:8:32, or
// order:8 for its first row), or a scene (scene:5).
#pragma once

#include <cstdint>
#include <string>

#include "machine/Machine.h"

namespace hosts {

constexpr int kSceneCount = 9;

// A moment of the run: a virtual time, the first refresh at which the song playing has reached
// order:row (the order index equal and the row at least that row), or the first refresh of a
// scene (the program's Scene at least that scene).
struct When {
  enum class Kind { kTime, kPosition, kScene };
  Kind kind = Kind::kTime;
  machine::TimeNs time_ns = 0;
  uint8_t order = 0;
  uint8_t row = 0;
  uint8_t scene = 0;  // 1 to kSceneCount
  bool operator==(const When&) const = default;
};

// The forms a moment takes, for messages: "a time (150, 2:30, 2m30s), ...".
extern const char kWhenForms[];

// A time: seconds (150, 61.5), minutes:seconds or hours:minutes:seconds with two-digit fields
// after the first (2:30, 1:02:30.5), or units in order (1h2m, 2m30s, 2m30, 90s, 1.5s); decimals
// (at most nine) on the last field only. False when the text is none of them.
bool ParseTime(const std::string& text, machine::TimeNs& out);
// A time, "order:O:R" / "order:O" (O 0-255, R 0-63) or "scene:N" (1 to kSceneCount).
bool ParseWhen(const std::string& text, When& when);

// A whole decimal number from `low` to `high`, nothing else in the text.
bool ParseInt(const std::string& text, int low, int high, int& out);
// Seconds as the command line writes them: "1200", "12.5".
std::string SecondsText(machine::TimeNs ns);
// The moment as ParseWhen reads it back: "12.5", "order:8:0", "scene:5".
std::string WhenText(const When& when);

}  // namespace hosts
