// A whole headless run of the presentation on the virtual clock (no window, no sound device, no
// recording), with the literal kernel forms and with the fast ones, on the silent driver (drawing
// only), and once more with the fast forms and the sound card, whose music is mixed and then
// dropped. Needs the generated data files in the build's share folder; skipped without them. One
// run per repetition: it takes up to a few seconds.
#include <benchmark/benchmark.h>

#include "effects/kernels/KernelPath.h"
#include "frontend/DataDir.h"
#include "frontend/Headless.h"
#include "frontend/Options.h"

namespace {

void BM_WholeRun(benchmark::State& state, KernelPath path, frontend::SoundMode sound) {
  frontend::Options options;
  options.headless = true;
  options.sound = sound;
  options.data_dir = QUORVINT_DATA_DIR;
  if (!frontend::MissingDataFiles(*options.data_dir).empty()) {
    state.SkipWithError("the data files are not in " QUORVINT_DATA_DIR);
    return;
  }
  const KernelPath saved = CurrentKernelPath();
  SelectKernelPath(path);
  int exit_code = 0;
  for (auto _ : state) exit_code = frontend::RunHeadless(options);
  SelectKernelPath(saved);
  if (exit_code != 0) state.SkipWithError("the headless run did not end cleanly");
}

BENCHMARK_CAPTURE(BM_WholeRun, literal, KernelPath::kLiteral, frontend::SoundMode::kOff)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRun, fast, KernelPath::kVector, frontend::SoundMode::kOff)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRun, fast_sound, KernelPath::kVector, frontend::SoundMode::kOn)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
