// The trace's hash, its line and the line's reader.
#include "hosts/common/RecordFormat.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string_view>

// xxHash's header-only form: the functions are compiled here, for every build alike.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hosts {

uint64_t TraceHash(const uint8_t* bytes, size_t size) { return XXH3_64bits(bytes, size); }

ShowSymbols SymbolsOf(const machine::Machine& m) {
  return {m.Symbol("SongPosition"), m.Symbol("KeyHit"), m.Symbol("Scene")};
}

RefreshFacts FactsOf(const machine::Refresh& refresh, const ShowSymbols& symbols) {
  RefreshFacts facts;
  facts.frame = refresh.index;
  facts.time_us = refresh.time_ns / 1000;
  facts.mode = refresh.mode;
  if (symbols.song_position != nullptr) {
    facts.order = symbols.song_position[0];
    facts.row = symbols.song_position[1];
  }
  if (symbols.key_hit != nullptr) facts.key_hit = symbols.key_hit[0];
  if (symbols.scene != nullptr) facts.scene = symbols.scene[0];
  facts.border = refresh.border;
  return facts;
}

void AddHashes(RefreshFacts& facts, const uint8_t* screen, const uint8_t* dac) {
  facts.screen_hash = TraceHash(screen, ScreenBytes(facts.mode));
  facts.palette_hash = TraceHash(dac, 768);
}

std::string TraceLine(const RefreshFacts& f) {
  char line[200];
  std::snprintf(line, sizeof line,
                "frame=%" PRIu64 " time_us=%" PRIu64
                " mode=%02x scene=%u order=%u row=%u border=%u keyhit=%u screen=%016" PRIx64
                " palette=%016" PRIx64 "\n",
                f.frame, f.time_us, f.mode, f.scene, f.order, f.row, f.border, f.key_hit,
                f.screen_hash, f.palette_hash);
  return line;
}

namespace {

// The value of field `name` (decimal, or hexadecimal for the mode and the hashes) that the next
// word of `rest` holds, in `digits` digits when that is not 0; false when the word is another or
// the value does not fit.
template <typename T>
bool TakeField(std::string_view& rest, std::string_view name, int base, T& out, size_t digits = 0) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.substr(0, name.size()) != name || rest.substr(name.size(), 1) != "=") return false;
  rest.remove_prefix(name.size() + 1);
  const char* end = rest.data() + rest.size();
  const auto [ptr, ec] = std::from_chars(rest.data(), end, out, base);
  if (ec != std::errc() || ptr == rest.data() || (ptr != end && *ptr != ' ')) return false;
  if (digits != 0 && static_cast<size_t>(ptr - rest.data()) != digits) return false;
  rest.remove_prefix(static_cast<size_t>(ptr - rest.data()));
  return true;
}

}  // namespace

bool ReadTraceLine(const std::string& line, RefreshFacts& facts) {
  std::string_view rest(line);
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  RefreshFacts f;
  const bool read =
      TakeField(rest, "frame", 10, f.frame) && TakeField(rest, "time_us", 10, f.time_us) &&
      TakeField(rest, "mode", 16, f.mode) && TakeField(rest, "scene", 10, f.scene) &&
      TakeField(rest, "order", 10, f.order) && TakeField(rest, "row", 10, f.row) &&
      TakeField(rest, "border", 10, f.border) && TakeField(rest, "keyhit", 10, f.key_hit) &&
      TakeField(rest, "screen", 16, f.screen_hash, 16) &&
      TakeField(rest, "palette", 16, f.palette_hash, 16) && rest.empty();
  if (read) facts = f;
  return read;
}

std::string FrameFileName(uint64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", frame);
  return name;
}

}  // namespace hosts
