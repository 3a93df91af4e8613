// The shared pieces of the fuzz targets, see FuzzSupport.h.
#include "fuzz/FuzzSupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "hosts/common/RunUpWatch.h"
#include "hosts/posix/Leftovers.h"
#include "tests/support/TestSongs.h"

namespace fuzzsupport {
namespace {

namespace fs = std::filesystem;

// Runs a program on the emulated machine under a virtual clock, inside a scratch folder, and
// collects what a fuzz target checks. Input files go in through WriteScratchFile first, because
// RunProgram gives that same folder to the machine as its data folder. During the run a Sinks
// object receives refreshes, sound and text, fills the RunResult, schedules late keys and stops
// the machine at the time limit. Finding reports a failure and ends the process, clearing the
// scratch folder on its way out.
constexpr const char* kScratchPrefix = "quorvint-fuzz-";

// Scratch folders are named quorvint-fuzz-PID-XXXXXX. A run that crashed (a signal, a sanitizer's
// report) cannot remove its own: the next one removes those of processes that are gone.

class Scratch {
 public:
  Scratch() {
    // The pid follows the prefix directly in the folder name, which is how a dead run's folder can
    // be told from a live one's.
    hosts::RemoveDeadScratchFolders("/tmp", kScratchPrefix);
    std::string pattern =
        "/tmp/" + std::string(kScratchPrefix) + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real name
    // afterwards. path_ is set only on success and otherwise stays empty.
    if (mkdtemp(pattern.data()) == nullptr) Finding("cannot make a scratch folder");
    path_ = pattern;
  }
  ~Scratch() { Remove(); }
  // May run twice, from Finding and from the destructor; removing a folder already gone does no
  // harm. The error code form keeps a failed removal from throwing.
  void Remove() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Stays null until ScratchDir has finished making the folder, so a Finding raised while making it
// has nothing to remove.
Scratch* g_scratch = nullptr;  // once made, for Finding

// The caller passes the hash so far, so hashing pieces in turn gives the same value as hashing
// them joined. The multiplication wraps at 64 bits by design.
uint64_t Fnv1a(const uint8_t* bytes, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

class Sinks final : public machine::DisplaySink, public machine::AudioSink {
 public:
  // Must be built before the machine runs: the handler of interrupt 1 is noted here, and OnRefresh
  // takes any later change of it as the keyboard being ready. The settings and result are held by
  // reference and must outlive this object.
  Sinks(machine::Machine& m, const RunSettings& settings, RunResult& result)
      : machine_(m),
        settings_(settings),
        result_(result),
        console_(result.console),
        errors_(result.errors),
        power_on_keyboard_(m.CurrentHandler(1)) {
    if (settings.run_up) run_up_.emplace(*settings.run_up);
  }

  void OnRefresh(const machine::Refresh& refresh) override {
    result_.last_refresh_ns = refresh.time_ns;
    // Noted once, at the first refresh that sees a new handler, so the time is that of the refresh
    // and not of the change itself.
    if (!result_.keyboard_ready_ns && machine_.CurrentHandler(1) != power_on_keyboard_) {
      result_.keyboard_ready_ns = refresh.time_ns;
    }
    if (settings_.hash_screens) {
      const uint8_t head[2] = {refresh.mode, refresh.border};
      // The previous result seeds the next hash, so the final value depends on every refresh and
      // on their order. In mode 0x13 the picture is 320 * 200 = 64000 bytes; otherwise the 4000
      // bytes of text are hashed.
      uint64_t hash = Fnv1a(head, 2, result_.screens ^ 14695981039346656037ull);
      hash = Fnv1a(refresh.dac, 768, hash);
      hash = refresh.mode == 0x13 ? Fnv1a(refresh.screen, 64000, hash)
                                  : Fnv1a(refresh.text, 4000, hash);
      result_.screens = hash;
    }
    // Once the run-up is over, the recorded time keeps this block from running again, so the keys
    // below are scheduled a single time.
    if (run_up_ && !result_.run_up_over_ns &&
        run_up_->Reached(refresh.time_ns, machine_.Symbol("SongPosition"),
                         machine_.Symbol("Scene"))) {
      result_.run_up_over_ns = refresh.time_ns;
      result_.run_up_gave_up = run_up_->GaveUp();
      // These times count from the end of the run-up. With that at 3 s and an offset of 500 ms,
      // the key goes down at 3.5 s and up at 3.52 s; 0x81 is 0x01 with the high bit that marks a
      // release on a PC keyboard.
      for (const machine::TimeNs after : settings_.keys_after_run_up_ns) {
        machine_.ScheduleKey(refresh.time_ns + after, 0x01);
        machine_.ScheduleKey(refresh.time_ns + after + 20'000'000ull, 0x81);
      }
    }
    // The limit is tested only on a refresh, so the run stops at the first one at or past it. The
    // flag keeps Abort to a single call should more refreshes arrive.
    if (refresh.time_ns >= settings_.limit_ns && !stopped_) {
      stopped_ = true;
      machine_.Abort(kStoppedAtTheLimit);
    }
  }

  void OnAudio(machine::TimeNs, const int16_t* frames, uint32_t frame_count) override {
    // Read every frame handed over, so a frame outside the card's buffer shows.
    int64_t sum = 0;
    // Each frame is a left and a right sample, hence twice the count. Keeping the sum in a member
    // gives the reads a use.
    for (uint32_t i = 0; i < 2 * frame_count; ++i) sum += frames[i];
    audio_sum_ += sum;
  }

  class Text final : public machine::TextSink {
   public:
    explicit Text(std::string& out) : out_(out) {}
    void Write(const char* bytes, size_t size) override {
      // The size is tested before adding, so the write that crosses 65536 bytes is kept whole and
      // later ones are dropped: 65530 held plus 100 gives 65630, then no more.
      if (out_.size() < 65536) out_.append(bytes, size);
    }

   private:
    std::string& out_;
  };
  Text& console() { return console_; }
  Text& errors() { return errors_; }

 private:
  machine::Machine& machine_;
  const RunSettings& settings_;
  RunResult& result_;
  Text console_;
  Text errors_;
  bool stopped_ = false;
  int64_t audio_sum_ = 0;
  const InterruptHandler power_on_keyboard_;
  std::optional<hosts::RunUpWatch> run_up_;
};

}  // namespace

const std::filesystem::path& ScratchDir() {
  // Made on the first call and shared by the whole process, so files from one input stay for the
  // next unless overwritten.
  static Scratch scratch;
  g_scratch = &scratch;
  return scratch.path();
}

void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(ScratchDir() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Finding("cannot write " + name + " into the scratch folder");
}

void WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  WriteScratchFile(name, bytes.data(), bytes.size());
}

// Sinks and the fixed keys are in place before Run, which returns only when the program ends or is
// aborted. The keys in keys_ns count from the start of the machine's clock, each held for 20 ms.
RunResult RunProgram(const RunSettings& settings, void (*load)(), void (*entry)()) {
  machine::MachineConfig config;
  config.clock = machine::ClockKind::kVirtual;
  config.pacing = settings.pacing;
  config.data_dir = ScratchDir();
  config.sound_card = settings.card;
  config.memory_bytes = settings.memory_bytes;
  config.high_pool_bytes = settings.high_pool_bytes;
  RunResult result;
  machine::Machine m(config);
  Sinks sinks(m, settings, result);
  m.SetDisplaySink(&sinks);
  m.SetAudioSink(&sinks);
  m.SetConsoleSink(&sinks.console());
  m.SetErrorSink(&sinks.errors());
  for (const machine::TimeNs key_ns : settings.keys_ns) {
    m.ScheduleKey(key_ns, 0x01);
    m.ScheduleKey(key_ns + 20'000'000ull, 0x81);
  }
  result.exit_code = m.Run(load, entry);
  // Asked after the run, while the machine still exists.
  result.finale_opened_ns = m.FileOpenedAt("dravok.s3m");
  return result;
}

// The base song's patterns and orders are replaced before it is written out as S3M bytes. Both
// patterns are built for the 2 channels the song declares, and the order list refers to patterns
// by index.
std::vector<uint8_t> ShortShowFirstSong() {
  s3m::Module module = testsupport::SquareSong({.title = "short show", .channels = 2});
  module.patterns = {testsupport::PhrasePattern(2, {.rows = 32}),
                     testsupport::PhrasePattern(2, {.rows = 6})};
  module.orders = testsupport::OrderList({0}, 1, 33);
  return s3m::Write(module);
}

// Built the same way, with a single pattern that the one order, 0, refers to.
std::vector<uint8_t> ShortShowSecondSong() {
  s3m::Module module =
      testsupport::SquareSong({.title = "short finale", .channels = 2, .speed = 6});
  module.patterns = {testsupport::PhrasePattern(2, {})};
  module.orders = testsupport::OrderList({0});
  return s3m::Write(module);
}

// Does not return, so callers need no failure path after it.
void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::fflush(stderr);
  // abort() runs no destructor: the scratch folder goes now (libFuzzer keeps the input itself).
  if (g_scratch != nullptr) g_scratch->Remove();
  std::abort();
}

}  // namespace fuzzsupport
