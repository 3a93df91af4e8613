// The shared data files and the whole-show run of ShowFixture.h.
#include "tests/support/ShowFixture.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "control/DemoSequence.h"
#include "control/EndText.h"
#include "tools/s3m/S3mWriter.h"

namespace reliability {
namespace {

// One channel of a short square wave every eight rows; the pattern ends after `rows` rows.
s3m::Module Song(int orders, int rows, uint8_t speed) {
  s3m::Module module;
  module.title = "reliability";
  module.initial_speed = speed;
  module.initial_tempo = 125;
  module.channels = 4;
  s3m::Sample sample;
  sample.name = "square";
  for (int i = 0; i < 64; ++i) sample.data.push_back(i < 32 ? 6000 : -6000);
  sample.loop = true;
  sample.loop_begin = 0;
  sample.loop_end = 64;
  module.samples.push_back(sample);
  s3m::Pattern pattern(module.channels);
  for (int row = 0; row < rows; row += 8) pattern.at(row, 0) = {s3m::Note(4, row / 8), 1, 40, 0, 0};
  if (rows < 64) pattern.at(rows - 1, 1) = {s3m::kNoNote, 0, s3m::kNoVolume, s3m::Command('C'), 0};
  module.patterns.push_back(pattern);
  module.orders.assign(static_cast<size_t>(orders), 0);
  module.orders.push_back(s3m::kOrderEnd);
  return module;
}

}  // namespace

std::vector<uint8_t> FirstSong() { return s3m::Write(Song(34, 32, 1)); }
std::vector<uint8_t> SecondSong() { return s3m::Write(Song(1, 64, 6)); }

std::vector<uint8_t> ResourceFile() {
  static const std::vector<uint8_t> bytes =
      ReadBytes(std::filesystem::path(QUORVINT_DATA_DIR) / "quorvint.dat");
  return bytes;
}

std::string ClosingText() {
  const std::string block(EndTextBlock.begin(), EndTextBlock.end());
  return block.substr(0, block.find('$'));
}

ShowOutcome RunShow(const ShowFiles& files, machine::TimeNs key_ns) {
  testsupport::MachineRun run;
  run.keep_frames = false;
  run.config.environment = files.environment;
  run.time_limit_ns = key_ns + 30 * kSecond;
  if (files.resource) run.WriteFile("quorvint.dat", *files.resource);
  if (files.first_song) run.WriteFile("quorvint.s3m", *files.first_song);
  if (files.second_song) run.WriteFile("dravok.s3m", *files.second_song);
  run.TypeKey(key_ns, 0x01);
  ShowOutcome outcome;
  outcome.exit_code = run.Run(&LoadProgram, &DemoMain);
  outcome.console = run.console;
  outcome.errors = run.errors;
  outcome.finale_opened_ns = run.machine().FileOpenedAt("dravok.s3m");
  outcome.refreshes = run.refreshes.size();
  for (const testsupport::MachineRun::Frame& frame : run.refreshes) {
    outcome.screens = testsupport::MachineRun::Hash(reinterpret_cast<const uint8_t*>(&frame.hash),
                                                    sizeof frame.hash, outcome.screens);
  }
  if (!run.refreshes.empty()) outcome.last_refresh_ns = run.refreshes.back().time_ns;
  for (const std::string& call : run.machine().CallLog()) {
    const size_t at = call.find("int10 00 mode=");
    if (at == std::string::npos) continue;
    outcome.mode_at_exit = static_cast<uint8_t>(std::stoul(call.substr(at + 14, 2), nullptr, 16));
    outcome.graphics_shown = outcome.graphics_shown || outcome.mode_at_exit == 0x13;
  }
  const machine::Machine unused(run.config);
  outcome.keyboard_restored = run.machine().CurrentHandler(1) == unused.CurrentHandler(1);
  return outcome;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
    std::filesystem::path candidate =
        base / ("reliability-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

void WriteDataDir(const std::filesystem::path& dir, const ShowFiles& files) {
  if (files.resource) WriteBytes(dir / "quorvint.dat", *files.resource);
  if (files.first_song) WriteBytes(dir / "quorvint.s3m", *files.first_song);
  if (files.second_song) WriteBytes(dir / "dravok.s3m", *files.second_song);
}

}  // namespace reliability
