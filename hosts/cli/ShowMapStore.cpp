// The show map's sources in order, and the cache's reads and writes.
#include "hosts/cli/ShowMapStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "hosts/posix/FileWrites.h"

namespace hosts {
namespace fs = std::filesystem;

namespace {

// A maps file holds a few short lines; anything much larger is not one.
constexpr off_t kMostMapsBytes = 64 * 1024;

// The text of the regular file `path` (a link at the name followed only when `follow_links`);
// empty when there is none or it is no maps file.
std::string ReadMapsFile(const fs::path& path, bool follow_links) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMostMapsBytes) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ReadRetrying(fd, text.data() + got, text.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  close(fd);
  return text;
}

// The cache's folder is the user's own: a real folder, not a link to one elsewhere.
bool CacheFolderReady(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(fs::symlink_status(folder, ec));
}

}  // namespace

std::optional<fs::path> ShowMapCachePath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && fs::path(cache).is_absolute()) {
    return fs::path(cache) / "quorvint" / kShowMapsFileName;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) {
    return fs::path(home) / ".cache" / "quorvint" / kShowMapsFileName;
  }
  return std::nullopt;
}

FoundMap FindOrSurveyShowMap(const machine::MachineConfig& config,
                             const std::optional<fs::path>& cache, void (*load)(), void (*entry)(),
                             bool (*give_up)()) {
  const uint64_t key = ShowMapKey(config);
  if (const std::optional<ShowMap> map =
          FindShowMap(ReadMapsFile(config.data_dir / kShowMapsFileName, true), key)) {
    return {*map, MapOrigin::kBesideData};
  }
  const bool cache_ready = cache && CacheFolderReady(cache->parent_path());
  const std::string cached = cache_ready ? ReadMapsFile(*cache, false) : std::string();
  if (const std::optional<ShowMap> map = FindShowMap(cached, key)) return {*map, MapOrigin::kCache};

  const ShowMap map = SurveyShow(config, load, entry, give_up);
  // A stop request stays counted, so asking again tells whether the survey was cut short.
  const bool gave_up = give_up != nullptr && give_up();
  if (cache_ready && !gave_up) {
    const std::string text = WithShowMap(cached, key, map);
    std::string error;
    // A cache that cannot be written costs the next run a survey, nothing else.
    WriteFileWhole(*cache, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error,
                   O_NOFOLLOW);
  }
  return {map, MapOrigin::kSurvey};
}

const char* MapOriginText(MapOrigin origin) {
  switch (origin) {
    case MapOrigin::kBesideData:
      return "the map beside the data";
    case MapOrigin::kCache:
      return "the map in the cache";
    case MapOrigin::kSurvey:
      return "a survey";
  }
  return "";
}

}  // namespace hosts
