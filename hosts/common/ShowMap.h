// Where the show's scenes start and where it ends, for a control bar's marks and total, a
// recording's progress and a seek's quiet moment: found by an unseen run of the show on the
// virtual clock, on the run's own sound driver with nobody listening (a fraction of a second),
// before a host's first run, since the presentation allows one machine at a time. A show that
// does not reach its end within 20 minutes of show time is given up, and the map is unknown.
// Show time only, so the map is the same on any machine.
#pragma once

#include <array>

#include "hosts/common/When.h"
#include "machine/Machine.h"

namespace hosts {

struct ShowMap {
  // The machine time of each scene's first refresh (index 0 is scene 1); 0 for a scene the run
  // never reached.
  std::array<machine::TimeNs, kSceneCount> scene_start{};
  // The show's length: the finale played for as long as a run nobody ends holds it.
  machine::TimeNs end_ns = 0;
  bool known = false;  // the run reached the end
};

// Runs the program (`load`, `entry`, as Machine::Run takes them) in `config`, with its clock
// replaced by the virtual one and its card (if fitted) told that nobody listens. `give_up`, when
// given, is asked at each refresh: true (a stop request while the host starts) ends the survey, the
// map unknown.
ShowMap SurveyShow(machine::MachineConfig config, void (*load)(), void (*entry)(),
                   bool (*give_up)() = nullptr);

// The moment a run shown from `target` is first heard, for its card's quiet_until_ms: the time
// itself, or the scene's start in `map`; 0 (heard all along) for a song position, which the map
// cannot place, and for a scene it does not know.
machine::TimeNs QuietMoment(const When& target, const ShowMap& map);

}  // namespace hosts
