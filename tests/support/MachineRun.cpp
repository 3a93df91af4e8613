// The test harness of MachineRun.h: a temporary data directory, sinks that keep what a run shows,
// prints and plays, and the run itself.
#include "tests/support/MachineRun.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

// Runs a program on the machine and records what it shows, prints and plays. Settings, files, keys
// and watches are gathered first; Run builds the machine from them, attaches the Sinks and hands
// over control. The machine then calls back into Sinks, which append to the vectors and strings of
// the MachineRun. g_current points to the run in progress and is put back when Run is left.
MachineRun* g_current = nullptr;

}  // namespace

class MachineRun::Sinks final : public machine::DisplaySink, public machine::AudioSink {
 public:
  explicit Sinks(MachineRun& run) : run_(run), console_(run.console), errors_(run.errors) {}

  void OnRefresh(const machine::Refresh& refresh) override {
    Frame frame;
    frame.index = refresh.index;
    frame.time_ns = refresh.time_ns;
    frame.mode = refresh.mode;
    frame.border = refresh.border;
    uint8_t head[2] = {refresh.mode, refresh.border};
    uint64_t hash = Hash(head, sizeof head);
    // Each hash is the seed of the next, so the result equals one hash over mode, border, palette
    // and picture in a row. Only the picture the mode displays counts.
    hash = Hash(refresh.dac, 768, hash);
    if (refresh.mode == 0x13) {
      hash = Hash(refresh.screen, 64000, hash);
    } else {
      hash = Hash(refresh.text, 4000, hash);
    }
    frame.hash = hash;
    if (run_.keep_frames) {
      frame.screen.assign(refresh.screen, refresh.screen + 64000);
      frame.dac.assign(refresh.dac, refresh.dac + 768);
      frame.text.assign(refresh.text, refresh.text + 4000);
    }
    // Each frame gets one entry per watch, in the order of the Watch calls; an unknown symbol
    // gives zeros, so the positions still match.
    for (const auto& [name, size] : run_.watches_) {
      std::vector<uint8_t> bytes(size, 0);
      if (const volatile uint8_t* symbol = run_.machine_->Symbol(name)) {
        for (uint32_t i = 0; i < size; ++i) bytes[i] = symbol[i];
      }
      frame.watched.push_back(std::move(bytes));
    }
    run_.refreshes.push_back(std::move(frame));
    // Checked after the frame is stored, so the refresh that reaches the limit is still in the
    // results.
    if (refresh.time_ns >= run_.time_limit_ns) run_.machine_->Abort(kTimeLimitExit);
  }

  void OnAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) override {
    // Samples come in pairs, hence the halving: with 200 samples kept, a chunk of 50 frames starts
    // at frame 100 and adds 100 samples.
    run_.audio_chunks.push_back({time_ns, run_.audio.size() / 2, frame_count});
    run_.audio.insert(run_.audio.end(), frames, frames + 2 * size_t{frame_count});
  }

  class Text final : public machine::TextSink {
   public:
    explicit Text(std::string& out) : out_(out) {}
    void Write(const char* bytes, size_t size) override { out_.append(bytes, size); }

   private:
    std::string& out_;
  };

  Text& console() { return console_; }
  Text& errors() { return errors_; }

 private:
  MachineRun& run_;
  Text console_;
  Text errors_;
};

MachineRun::MachineRun() {
  config.clock = machine::ClockKind::kVirtual;
  config.data_dir = data_dir_.path();
  config.trace_calls = true;
}

MachineRun::~MachineRun() {
  if (g_current == this) g_current = nullptr;
  // The machine holds plain pointers to the sinks, so it is destroyed while they still exist.
  machine_.reset();
}

void MachineRun::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  WriteBytes(data_dir_ / name, bytes);
}

void MachineRun::WriteFile(const std::string& name, const std::string& bytes) {
  WriteFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void MachineRun::Key(machine::TimeNs at_ns, uint8_t scan_code) {
  keys_.emplace_back(at_ns, scan_code);
}

void MachineRun::TypeKey(machine::TimeNs at_ns, uint8_t scan_code, bool extended,
                         machine::TimeNs hold_ns) {
  if (extended) Key(at_ns, 0xE0);
  Key(at_ns, scan_code);
  if (extended) Key(at_ns + hold_ns, 0xE0);
  // The release is the press code with the top bit set: 0x1E gives 0x9E. Extended 0x48 sends E0
  // 48, then E0 C8 after the hold.
  Key(at_ns + hold_ns, static_cast<uint8_t>(scan_code | 0x80));
}

void MachineRun::Watch(const std::string& symbol, uint32_t size) {
  watches_.emplace_back(symbol, size);
}

int MachineRun::Run(void (*load)(), void (*entry)()) {
  if (machine_) throw std::logic_error("MachineRun::Run runs once");
  machine_ = std::make_unique<machine::Machine>(config);
  sinks_ = std::make_unique<Sinks>(*this);
  machine_->SetDisplaySink(sinks_.get());
  machine_->SetAudioSink(sinks_.get());
  machine_->SetConsoleSink(&sinks_->console());
  machine_->SetErrorSink(&sinks_->errors());
  for (const auto& [at, byte] : keys_) machine_->ScheduleKey(at, byte);
  // Restores the previous run on return and on an exception alike, so runs may nest.
  struct CurrentGuard {
    MachineRun* previous;
    explicit CurrentGuard(MachineRun* run) : previous(g_current) { g_current = run; }
    ~CurrentGuard() { g_current = previous; }
  } guard(this);
  return machine_->Run(load, entry);
}

MachineRun* MachineRun::Current() { return g_current; }

uint64_t MachineRun::Hash(const uint8_t* bytes, size_t size, uint64_t seed) {
  uint64_t hash = seed;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace testsupport
