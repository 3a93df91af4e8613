// The trace's hash and line format.
#include "hosts/common/RecordFormat.h"

#include <cinttypes>
#include <cstdio>

// xxHash's header-only form: the functions are compiled here, for every build alike.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hosts {

uint64_t TraceHash(const uint8_t* bytes, size_t size) { return XXH3_64bits(bytes, size); }

RefreshFacts FactsOf(const machine::Refresh& refresh, const volatile uint8_t* song_position,
                     const volatile uint8_t* key_hit) {
  RefreshFacts facts;
  facts.frame = refresh.index;
  facts.time_us = refresh.time_ns / 1000;
  facts.mode = refresh.mode;
  if (song_position != nullptr) {
    facts.order = song_position[0];
    facts.row = song_position[1];
  }
  if (key_hit != nullptr) facts.key_hit = key_hit[0];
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
                " mode=%02x order=%u row=%u border=%u keyhit=%u screen=%016" PRIx64
                " palette=%016" PRIx64 "\n",
                f.frame, f.time_us, f.mode, f.order, f.row, f.border, f.key_hit, f.screen_hash,
                f.palette_hash);
  return line;
}

}  // namespace hosts
