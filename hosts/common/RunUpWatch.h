// The run-up to a starting point, decided here for every host that runs one (the window, the
// page): it is over at the first refresh of the scene asked for, or of the time or song position.
// A point the show never reaches gives up 10 s into the last scene, or, should the song never
// get there either (one that loops in its first orders), once the run-up has gone on for longer
// than the whole show: the show is then shown from where it is.
#pragma once

#include "hosts/common/ShowData.h"
#include "hosts/common/WhenWatch.h"

namespace hosts {

// How far into the last scene a run-up gives up: where a show left alone would end.
inline constexpr machine::TimeNs kRunUpGiveUpInFinaleNs = kFinaleHoldNs;
// How long of the machine's time a run-up may take at most: longer than the whole show, walk,
// nine scenes and the finale's give-up (about 4 min 33 s).
inline constexpr machine::TimeNs kRunUpLimitNs = 360'000'000'000ull;

class RunUpWatch {
 public:
  explicit RunUpWatch(When target) : watch_(target) {}

  // At each refresh: `song_position` is the program's SongPosition and `scene` its Scene, each
  // null before it exists. True from the refresh that ends the run-up on.
  bool Reached(machine::TimeNs time_ns, const volatile uint8_t* song_position,
               const volatile uint8_t* scene) {
    if (reached_) return true;
    if (scene != nullptr && *scene == kSceneCount && finale_from_ns_ == kNotYet) {
      finale_from_ns_ = time_ns;
    }
    if ((finale_from_ns_ != kNotYet && time_ns >= finale_from_ns_ + kRunUpGiveUpInFinaleNs) ||
        time_ns >= kRunUpLimitNs) {
      gave_up_ = true;
    }
    const bool there = watch_.Check(time_ns, song_position, scene);
    reached_ = there || gave_up_;
    if (there) gave_up_ = false;
    return reached_;
  }
  // The run-up ended without reaching the point.
  bool GaveUp() const { return gave_up_; }

 private:
  static constexpr machine::TimeNs kNotYet = ~machine::TimeNs{0};
  WhenWatch watch_;
  machine::TimeNs finale_from_ns_ = kNotYet;  // the finale's first refresh
  bool reached_ = false;
  bool gave_up_ = false;
};

}  // namespace hosts
