// Where a run's show map comes from: the one decision, for the window and the recorder. The maps
// file the build wrote beside the data (show-maps, for the shipped data at the usual settings),
// then the user's cache ($XDG_CACHE_HOME/quorvint/show-maps, else ~/.cache/quorvint/show-maps),
// and only when neither has the run's key an unseen run, whose map the cache then keeps. Either
// way the map is the one the survey gives: the key covers all that decides it (ShowMapKey).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "hosts/common/ShowMap.h"
#include "machine/Machine.h"

namespace hosts {

// The cache's maps file: under $XDG_CACHE_HOME when it is an absolute path, else under $HOME's
// .cache; unset when neither is known.
std::optional<std::filesystem::path> ShowMapCachePath();

enum class MapOrigin { kBesideData, kCache, kSurvey };
struct FoundMap {
  ShowMap map;
  MapOrigin origin = MapOrigin::kSurvey;
};

// The map for a run in `config` (its data folder's maps file, then `cache` when given, then a
// survey as SurveyShow runs it, `give_up` included). A survey's map goes into `cache` unless the
// survey was given up (`give_up` says true after it: once true, it stays so). The cache is never
// read or written through a link; a damaged or foreign file there counts as empty and is written
// anew.
FoundMap FindOrSurveyShowMap(const machine::MachineConfig& config,
                             const std::optional<std::filesystem::path>& cache, void (*load)(),
                             void (*entry)(), bool (*give_up)() = nullptr);

// "the map beside the data", "the map in the cache", "a survey", for --verbose.
const char* MapOriginText(MapOrigin origin);

}  // namespace hosts
