// Where the show's scenes start and where it ends, for a control bar's marks and total, a
// recording's progress and a seek's quiet moment: found by an unseen run of the show on the
// virtual clock, on the run's own sound driver with nobody listening (a fraction of a second),
// before a host's first run, since the presentation allows one machine at a time. A show that
// does not reach its end within 20 minutes of show time is given up, and the map is unknown.
// Show time only, so the map is the same on any machine, and it can be kept: under a key made of
// all that decides it, in a maps file (a line per key) that the build writes beside the data and
// the window keeps in the user's cache folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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
  bool operator==(const ShowMap&) const = default;
};

// Runs the program (`load`, `entry`, as Machine::Run takes them) in `config`, with its clock
// replaced by the virtual one and its card (if fitted) told that nobody listens. `give_up`, when
// given, is asked at each refresh: true (a stop request while the host starts) ends the survey, the
// map unknown.
ShowMap SurveyShow(machine::MachineConfig config, void (*load)(), void (*entry)(),
                   bool (*give_up)() = nullptr);

// The key of the map a run in `config` finds: the program's build (the sources that decide a run
// and the tracker library's version), what the machine has that decides where the scenes fall
// (the card, its place and mixing settings, the environment, the memory) and the contents of the
// data files DOS opens in config.data_dir. Neither the clock nor the pacing: the survey runs on
// the virtual clock whatever a run's are.
uint64_t ShowMapKey(const machine::MachineConfig& config);

// The maps file's name, beside the data and in the cache folder. Its lines:
// "<key: 16 hex digits> <end> <scene 1's start> ... <scene 9's start>", nanoseconds of show time
// (an end of 0: the map is unknown); lines starting with # are notes.
inline constexpr const char* kShowMapsFileName = "show-maps";
// The map kept in a maps file's `text` under `key`; none when no line has the key or when that
// line is damaged (not the form above, or a scene past the end).
std::optional<ShowMap> FindShowMap(const std::string& text, uint64_t key);
// The maps file's text with `map` under `key` as its first line, followed by the sound lines of
// `text` under other keys (the newest first, at most kKeptShowMaps in all).
inline constexpr int kKeptShowMaps = 8;
std::string WithShowMap(const std::string& text, uint64_t key, const ShowMap& map);

// The moment a run shown from `target` is first heard, for its card's quiet_until_ms: the time
// itself, or the scene's start in `map`; 0 (heard all along) for a song position, which the map
// cannot place, and for a scene it does not know.
machine::TimeNs QuietMoment(const When& target, const ShowMap& map);

}  // namespace hosts
