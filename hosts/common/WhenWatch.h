// Watches for a moment of the run (a When) at each refresh: a virtual time passed, the song
// playing at the given order with a row at least the given one, or the program's Scene at least
// the given scene. Once reached it stays reached.
#pragma once

#include "hosts/common/When.h"

namespace hosts {

class WhenWatch {
 public:
  explicit WhenWatch(When when) : when_(when) {}
  // `song_position` is the program's SongPosition (order, row) and `scene` its Scene, each null
  // before it exists.
  bool Check(machine::TimeNs time_ns, const volatile uint8_t* song_position,
             const volatile uint8_t* scene) {
    if (reached_) return true;
    switch (when_.kind) {
      case When::Kind::kTime:
        reached_ = time_ns >= when_.time_ns;
        break;
      case When::Kind::kPosition:
        reached_ = song_position != nullptr && song_position[0] == when_.order &&
                   song_position[1] >= when_.row;
        break;
      case When::Kind::kScene:
        reached_ = scene != nullptr && *scene >= when_.scene;
        break;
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
