// The survey run: the show from power-on on the virtual clock, nobody pressing a key, watched
// refresh by refresh for the program's Scene and for the second module's opening; it stops once
// the finale has played its hold.
#include "hosts/common/ShowMap.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "hosts/common/ShowData.h"
// The build's name, written by cmake/ShowBuild.cmake.
#include "ShowBuild.h"
// xxHash's header-only form: the functions are compiled here, for every build alike.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hosts {
namespace {

constexpr int kSurveyAbort = 77;
// A show that never gets to its end (a song that loops for ever) is given up past this much show
// time, as long as a headless run is allowed by default; the bar then has no marks. Show time,
// not the host's, so the map is the same on any machine.
constexpr machine::TimeNs kMostShowNs = 1200'000'000'000ull;

class Survey final : public machine::DisplaySink, public machine::TextSink {
 public:
  Survey(machine::Machine& m, ShowMap& map, bool (*give_up)())
      : m_(m), map_(map), give_up_(give_up) {}

  void OnRefresh(const machine::Refresh& refresh) override {
    const volatile uint8_t* scene_byte = m_.Symbol("Scene");
    const int scene = scene_byte != nullptr ? *scene_byte : 0;
    if (scene >= 1 && scene <= kSceneCount && map_.scene_start[scene - 1] == 0 &&
        (scene == 1 || refresh.time_ns > 0)) {
      map_.scene_start[scene - 1] = scene == 1 ? 0 : refresh.time_ns;
    }
    if (end_ns_ == 0) {
      if (const std::optional<machine::TimeNs> held = FinaleHeldAt(m_)) end_ns_ = *held;
    }
    // A stop request (Ctrl-C while the window starts) is the host's to act on: the survey goes.
    if (refresh.time_ns > kMostShowNs || (give_up_ != nullptr && give_up_())) {
      m_.Abort(kSurveyAbort);
      return;
    }
    if (end_ns_ != 0 && refresh.time_ns >= end_ns_) {
      map_.end_ns = refresh.time_ns;
      map_.known = true;
      m_.Abort(kSurveyAbort);
    }
  }
  void Write(const char*, size_t) override {}  // the closing text is not the survey's

 private:
  machine::Machine& m_;
  ShowMap& map_;
  bool (*give_up_)();
  machine::TimeNs end_ns_ = 0;
};

}  // namespace

ShowMap SurveyShow(machine::MachineConfig config, void (*load)(), void (*entry)(),
                   bool (*give_up)()) {
  ShowMap map;
  config.clock = machine::ClockKind::kVirtual;
  // The run's own driver, so that the scenes fall where they will be seen (the card's ticks are a
  // little shorter than the silent driver's); nobody listens, so its music is not mixed.
  if (config.sound_card)
    config.sound_card->quiet_until_ms = machine::SoundCardConfig::kNeverListened;
  config.pacing = machine::Pacing{};  // as fast as the virtual clock goes, whatever --pace says
  machine::Machine m(config);
  Survey survey(m, map, give_up);
  m.SetDisplaySink(&survey);
  m.SetConsoleSink(&survey);
  m.Run(load, entry);
  if (!map.known) map = ShowMap{};
  return map;
}

namespace {

// A key's ingredients, each told apart from the next.
class KeyHash {
 public:
  KeyHash() { XXH3_64bits_reset(&state_); }
  void Add(const void* bytes, size_t size) { XXH3_64bits_update(&state_, bytes, size); }
  void Add(std::string_view text) {
    Number(text.size());
    Add(text.data(), text.size());
  }
  void Number(uint64_t value) { Add(&value, sizeof value); }
  // A file's contents, or a mark that there is none.
  void File(const std::optional<std::filesystem::path>& path) {
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in) {
      Add("no file");
      return;
    }
    Add("file");
    char buffer[1 << 16];
    uint64_t size = 0;
    while (in) {
      in.read(buffer, sizeof buffer);
      Add(buffer, static_cast<size_t>(in.gcount()));
      size += static_cast<uint64_t>(in.gcount());
    }
    Number(in.bad() ? ~uint64_t{0} : size);  // a file that could not be read whole differs
  }
  uint64_t Value() const { return XXH3_64bits_digest(&state_); }

 private:
  XXH3_state_t state_;
};

constexpr int kMapFields = 2 + kSceneCount;  // key, end, the scenes' starts

// One line of a maps file as its key and map; none when it is not one.
std::optional<std::pair<uint64_t, ShowMap>> ReadMapLine(std::string_view line) {
  uint64_t fields[kMapFields];
  size_t at = 0;
  for (int k = 0; k < kMapFields; ++k) {
    if (k != 0) {
      if (at >= line.size() || line[at] != ' ') return std::nullopt;
      ++at;
    }
    const char* first = line.data() + at;
    const char* last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, fields[k], k == 0 ? 16 : 10);
    if (error != std::errc{} || (k == 0 && end - first != 16)) return std::nullopt;
    at = static_cast<size_t>(end - line.data());
  }
  if (at != line.size()) return std::nullopt;
  ShowMap map;
  map.end_ns = fields[1];
  map.known = map.end_ns != 0;
  for (int k = 0; k < kSceneCount; ++k) {
    map.scene_start[k] = fields[2 + k];
    if (map.scene_start[k] > map.end_ns) return std::nullopt;
  }
  return std::make_pair(fields[0], map);
}

std::string KeyText(uint64_t key) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, key);
  return text;
}

std::string MapLine(uint64_t key, const ShowMap& map) {
  const ShowMap kept = map.known ? map : ShowMap{};
  std::string line = KeyText(key) + " " + std::to_string(kept.end_ns);
  for (const machine::TimeNs start : kept.scene_start) line += " " + std::to_string(start);
  return line + "\n";
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

}  // namespace

uint64_t ShowMapKey(const machine::MachineConfig& config) {
  KeyHash key;
  key.Add("quorvint show map 1");
  key.Add(QUORVINT_SHOW_BUILD);
  key.Number(config.sound_card.has_value());
  if (const std::optional<machine::SoundCardConfig>& card = config.sound_card) {
    key.Number(card->base_port);
    key.Number(card->dma_channel);
    key.Number(card->irq_line);
    for (const uint16_t setting : card->mixer) key.Number(setting);
  }
  key.Number(config.environment.size());
  for (const std::string& entry : config.environment) key.Add(entry);
  key.Number(config.memory_bytes);
  key.Number(config.low_pool_bytes);
  key.Number(config.high_pool_bytes);
  for (const char* name : kDataFileNames) key.File(machine::DataFileFor(config.data_dir, name));
  return key.Value();
}

std::optional<ShowMap> FindShowMap(const std::string& text, uint64_t key) {
  for (const std::string_view line : Lines(text)) {
    if (line.substr(0, 16) != KeyText(key)) continue;
    if (const auto read = ReadMapLine(line)) return read->second;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string WithShowMap(const std::string& text, uint64_t key, const ShowMap& map) {
  std::string out =
      "# Where the show's scenes start and where it ends, under the key of what decides it.\n" +
      MapLine(key, map);
  int kept = 1;
  for (const std::string_view line : Lines(text)) {
    if (kept == kKeptShowMaps) break;
    const auto read = ReadMapLine(line);
    if (!read || read->first == key) continue;
    out += MapLine(read->first, read->second);
    ++kept;
  }
  return out;
}

machine::TimeNs QuietMoment(const When& target, const ShowMap& map) {
  switch (target.kind) {
    case When::Kind::kTime:
      return target.time_ns;
    case When::Kind::kScene:
      return target.scene >= 1 && target.scene <= kSceneCount ? map.scene_start[target.scene - 1]
                                                              : 0;
    case When::Kind::kPosition:
      return 0;
  }
  return 0;
}

}  // namespace hosts
