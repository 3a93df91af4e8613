// The floor of a headless run with sound: libxmp alone rendering the show's music once, at the
// card's rate and mixing settings, with nothing around it. The first module plays one pass (up to
// its wrap, where Scene 8 ends), the second the ten seconds the show plays it before its default
// key; each tick is as long as the card's timer makes it (whole 320 us steps). BM_WholeRun's
// fast_sound over the sum of this and its fast (sound off) is the cost of the player's stages
// around libxmp (`music_floor`); `muted` renders the same ticks at volume 0.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MixSettings.h"

namespace {

std::vector<uint8_t> ReadModule(const std::string& name) {
  std::ifstream in(std::string(QUORVINT_DATA_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Plays `module` until its song wraps (seconds 0) or for `seconds` of song time; gives the ticks.
int Render(const std::vector<uint8_t>& module, int volume, double seconds) {
  xmp_context player = xmp_create_context();
  if (xmp_load_module_from_memory(player, module.data(), static_cast<long>(module.size())) != 0) {
    xmp_free_context(player);
    return 0;
  }
  xmp_start_player(player, kMixRateHz, 0);
  const std::array<int, kMixSettingCount> mix = DefaultMix();
  xmp_set_player(player, XMP_PLAYER_INTERP, mix[kMixInterpolation]);
  xmp_set_player(player, XMP_PLAYER_MIX, mix[kMixSeparation]);
  xmp_set_player(player, XMP_PLAYER_VOLUME, volume);
  xmp_set_player(player, XMP_PLAYER_AMP, kMixAmplification);
  xmp_frame_info info;
  xmp_get_frame_info(player, &info);
  int ticks = 0;
  for (int last_time = -1;; ++ticks) {
    const int bpm = info.bpm > 0 ? info.bpm : 125;
    xmp_set_tempo_factor(player, (2'500'000 / bpm / 320) * 320.0 * bpm / 2'500'000);
    if (xmp_play_frame(player) != 0) break;
    xmp_get_frame_info(player, &info);
    benchmark::DoNotOptimize(info.buffer);
    if (info.time < last_time || (seconds > 0 && info.time >= seconds * 1000)) break;
    last_time = info.time;
  }
  xmp_end_player(player);
  xmp_release_module(player);
  xmp_free_context(player);
  return ticks;
}

void BM_MusicFloor(benchmark::State& state, int volume) {
  const std::vector<uint8_t> first = ReadModule("quorvint.s3m");
  const std::vector<uint8_t> second = ReadModule("dravok.s3m");
  if (first.empty() || second.empty()) {
    state.SkipWithError("the modules are not in " QUORVINT_DATA_DIR);
    return;
  }
  int ticks = 0;
  for (auto _ : state) ticks = Render(first, volume, 0) + Render(second, volume, 10);
  state.counters["ticks"] = ticks;
}

BENCHMARK_CAPTURE(BM_MusicFloor, music_floor, 100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MusicFloor, muted, 0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
