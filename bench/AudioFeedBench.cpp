// The audio callback's cost: one device buffer through the feed (the fill reading, the steering
// and the interpolation at a ratio near 1) against the bare ring copy the callback used to be, each
// with the card's push of the same frames. One iteration is one callback; the argument is the
// device buffer in frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "hosts/window/AudioOut.h"
#include "hosts/window/AudioRing.h"

namespace {

std::vector<int16_t> Tone(uint32_t frames) {
  std::vector<int16_t> samples(2 * size_t{frames});
  for (uint32_t n = 0; n < frames; ++n) {
    const double angle = 2 * std::numbers::pi * 440 * n / 48000;
    samples[2 * n] = static_cast<int16_t>(8000 * std::sin(angle));
    samples[2 * n + 1] = static_cast<int16_t>(8000 * std::cos(angle));
  }
  return samples;
}

void BM_AudioRingPushPop(benchmark::State& state) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  const auto tone = Tone(frames);
  std::vector<int16_t> out(2 * size_t{frames});
  hosts::AudioRing ring(1u << 16);
  for (int i = 0; i < 3; ++i) ring.Push(tone.data(), frames);
  for (auto _ : state) {
    ring.Push(tone.data(), frames);
    ring.Pop(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// Volume 100 % or 70 % (the gain is applied to what plays).
void BM_AudioFeedPushFill(benchmark::State& state) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  const auto tone = Tone(frames);
  std::vector<int16_t> out(2 * size_t{frames});
  hosts::AudioFeed feed(1u << 16);
  feed.SetGain(static_cast<int>(state.range(1)));
  // Past the hold, with a fill a little off its target so the ratio is not exactly 1.
  for (int i = 0; i < 4; ++i) feed.Push(tone.data(), frames);
  for (auto _ : state) {
    feed.Push(tone.data(), frames);
    feed.Fill(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  if (feed.Underruns() != 0) state.SkipWithError("the feed ran dry");
  state.counters["ratio"] = feed.Ratio();
  state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_AudioRingPushPop)->Arg(1024)->Arg(4096);
BENCHMARK(BM_AudioFeedPushFill)->Args({1024, 100})->Args({1024, 70})->Args({4096, 100});

}  // namespace
