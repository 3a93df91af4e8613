// Watches for a moment of the run (a When) at each refresh: a virtual time passed, or the song
// playing at the given order with a row at least the given one. Once reached it stays reached.
#pragma once

#include "hosts/common/When.h"

namespace hosts {

class WhenWatch {
 public:
  explicit WhenWatch(When when) : when_(when) {}
  // `song_position` is the program's SongPosition (order, row), or null before it exists.
  bool Check(machine::TimeNs time_ns, const volatile uint8_t* song_position) {
    if (reached_) return true;
    if (when_.kind == When::Kind::kTime) {
      reached_ = time_ns >= when_.time_ns;
    } else if (song_position != nullptr) {
      reached_ = song_position[0] == when_.order && song_position[1] >= when_.row;
    }
    return reached_;
  }
  bool Reached() const { return reached_; }
  const When& when() const { return when_; }

 private:
  When when_;
  bool reached_ = false;
};

}  // namespace hosts
