// A whole headless run of the presentation on the virtual clock (no window, no sound device, no
// recording), with the literal kernel forms and with the fast ones, on the silent driver (drawing
// only), and once more with the fast forms and the sound card, whose music is mixed and then
// dropped. Needs the generated data files in the build's share folder; skipped without them. One
// run per repetition: it takes up to a few seconds. The show's closing text goes to /dev/null, so
// that the benchmark's own report on standard output stays readable (and valid JSON).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "effects/kernels/KernelPath.h"
#include "hosts/cli/DataDir.h"
#include "hosts/cli/Options.h"
#include "hosts/recorder/Headless.h"

namespace {

// Points standard output at /dev/null for its lifetime, flushing what was written before.
class QuietStdout {
 public:
  QuietStdout() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

void BM_WholeRun(benchmark::State& state, KernelPath path, hosts::SoundMode sound) {
  hosts::Options options;
  options.headless = true;
  options.sound = sound;
  options.data_dir = QUORVINT_DATA_DIR;
  if (!hosts::MissingDataFiles(*options.data_dir).empty()) {
    state.SkipWithError("the data files are not in " QUORVINT_DATA_DIR);
    return;
  }
  const KernelPath saved = CurrentKernelPath();
  SelectKernelPath(path);
  int exit_code = 0;
  for (auto _ : state) {
    const QuietStdout quiet;
    exit_code = hosts::RunHeadless(options);
  }
  SelectKernelPath(saved);
  if (exit_code != 0) state.SkipWithError("the headless run did not end cleanly");
}

BENCHMARK_CAPTURE(BM_WholeRun, literal, KernelPath::kLiteral, hosts::SoundMode::kOff)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRun, fast, KernelPath::kFast, hosts::SoundMode::kOff)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRun, fast_sound, KernelPath::kFast, hosts::SoundMode::kOn)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
