// Where the show's scenes start and where it ends, for the control bar's marks and total: found
// by an unseen run of the show on the virtual clock with the silent sound driver (a fraction of a
// second), before the window's first run, since the presentation allows one machine at a time.
// A show that does not reach its end within 20 minutes of show time is given up, and the map is
// unknown.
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

// `config` is the window's machine configuration; its sound is replaced by the silent driver.
ShowMap SurveyShow(machine::MachineConfig config);

}  // namespace hosts
