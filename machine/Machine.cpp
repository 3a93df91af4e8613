// The host's side of the machine (Machine.h): building one from its settings, the sinks, keys
// from the host, Run, and what tests may look at.
#include "machine/Machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "machine/Impl.h"

namespace machine {

// Ends the whole process through abort, so nothing is unwound and no caller can catch it; a bad
// configuration throws std::invalid_argument instead.
void Fatal(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("machine: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

void Machine::Impl::Trace(const char* format, ...) {
  char line[256];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log.emplace_back(line);
}

// An exception lets a call from deep inside the program unwind up to Run, which turns it into the
// exit code; Linger catches the same type.
void Machine::Impl::Exit(int code) { throw ProgramExit{code}; }

namespace {

void CheckConfig(const MachineConfig& config) {
  if (config.clock == ClockKind::kVirtual && config.pacing.mode == PaceMode::kNone) {
    throw std::invalid_argument(
        "the virtual clock moves only when the program waits: frame pacing 'none' needs the real "
        "clock");
  }
  if (config.pacing.mode == PaceMode::kHost && !config.frame_end) {
    throw std::invalid_argument("host frame pacing needs the host's frame times");
  }
  if (config.pacing.mode == PaceMode::kFixed && config.pacing.fps == 0) {
    throw std::invalid_argument("fixed frame pacing needs a frame rate above 0");
  }
  if (config.low_pool_bytes > kLowPoolLimit - kLowPoolAddress) {
    throw std::invalid_argument("the low pool reaches past the VGA window at 0xA0000");
  }
  // The first test also keeps the subtraction from wrapping. With the default 16 MB, 0x1000000 -
  // 0x110000 leaves 0xEF0000 bytes, and the default 8 MB pool fits.
  if (config.memory_bytes < kHighPoolAddress ||
      config.high_pool_bytes > config.memory_bytes - kHighPoolAddress) {
    throw std::invalid_argument("the high pool does not fit in the machine's memory");
  }
  if (config.sound_card) {
    const std::string fault = SoundCardFault(*config.sound_card);
    if (!fault.empty()) throw std::invalid_argument(fault);
    for (const std::string& entry : config.environment) {
      // rfind with position 0 is a prefix test. The constructor appends these entries itself, so
      // one given here could stand in the block twice.
      if (entry.rfind("ULTRASND=", 0) == 0 || entry.rfind("QUORVINT_MIX=", 0) == 0) {
        throw std::invalid_argument(entry.substr(0, entry.find('=')) +
                                    " is written from the fitted sound card, not given");
      }
    }
  }
}

}  // namespace

// The comma expression runs CheckConfig before the settings are copied and the memory is
// allocated. config has to be declared ahead of memory, whose size is read from it.
Machine::Impl::Impl(const MachineConfig& machine_config)
    : config((CheckConfig(machine_config), machine_config)), memory(config.memory_bytes, 0) {
  pic.Attach(bus);
  timer.Attach(bus);
  dac.Attach(bus);
  attribute.Attach(bus);
  keyboard.Attach(bus);
  dma.Attach(bus);
  if (config.sound_card) {
    card.emplace(*config.sound_card);
    card->Attach(bus);
  }
  PowerOn();

  // The DOS environment block (the card's entry last, as the set-up adds it), then the count 1 and
  // the program's own name, as DOS leaves them.
  uint32_t at = kEnvironmentAddress;
  const auto put = [&](const void* bytes, size_t size) {
    // at never passes kEnvironmentLimit, so the difference cannot wrap; the entries and the tail
    // share 0xF000 - 0x1000 = 57344 bytes.
    if (size > kEnvironmentLimit - at) throw std::invalid_argument("the environment is too large");
    std::memcpy(memory.data() + at, bytes, size);
    at += static_cast<uint32_t>(size);
  };
  for (const std::string& entry : config.environment) put(entry.c_str(), entry.size() + 1);
  if (config.sound_card) {
    const std::string entry = SoundCardEnvironment(*config.sound_card);
    put(entry.c_str(), entry.size() + 1);
    const std::string mixing = MixingEnvironment(*config.sound_card);
    if (!mixing.empty()) put(mixing.c_str(), mixing.size() + 1);
  }
  if (config.environment.empty() && !config.sound_card) put("", 1);
  // The leading zero closes the entry list, the bytes 1 and 0 are the count as a little-endian
  // word, and sizeof takes in the zero that ends the name.
  static constexpr char kTail[] = "\0\1\0C:\\QUORVINT.EXE";
  put(kTail, sizeof kTail);

  // The program segment prefix: INT 20h at its start, the environment's segment at 0x2C, an
  // empty command tail.
  memory[kPspAddress + 0x00] = 0xCD;
  memory[kPspAddress + 0x01] = 0x20;
  // DOS wants a segment here, not an address: 0x1000 >> 4 is 0x100.
  SetWord(kPspAddress + 0x2C, kEnvironmentAddress >> 4);
  memory[kPspAddress + 0x80] = 0;
  memory[kPspAddress + 0x81] = 0x0D;

  startup.low_next = kLowPoolAddress;
  startup.low_top = kLowPoolAddress + config.low_pool_bytes;
  startup.high_next = kHighPoolAddress;
  startup.high_top = kHighPoolAddress + config.high_pool_bytes;
  startup.psp_address = kPspAddress;
}

Machine::Machine(const MachineConfig& config) : impl_(std::make_unique<Impl>(config)) {}

Machine::~Machine() = default;

void Machine::SetDisplaySink(DisplaySink* sink) { impl_->display = sink; }
void Machine::SetFrameSink(DisplaySink* sink) { impl_->frames = sink; }
void Machine::SetAudioSink(AudioSink* sink) { impl_->audio = sink; }
void Machine::SetConsoleSink(TextSink* sink) { impl_->console = sink; }
// Null brings back the host's standard error, where the other setters store the null as given.
void Machine::SetErrorSink(TextSink* sink) { impl_->error = sink ? sink : &impl_->host_stderr; }

// Goes straight into the keyboard's queue without the mutex, so once Run has begun only its thread
// may call this.
void Machine::ScheduleKey(TimeNs at, uint8_t scan_code) { impl_->keyboard.Schedule(at, scan_code); }

void Machine::PostKey(uint8_t scan_code) {
  {
    // The byte waits in posted_keys, under the lock, because the keyboard's own queue has none.
    // The flag is stored after the byte, so whoever acquires the flag finds the byte there.
    std::lock_guard lock(impl_->mutex);
    impl_->posted_keys.push_back(scan_code);
    impl_->has_posted.store(true, std::memory_order_release);
  }
  impl_->host_event.notify_all();
}

void Machine::Wake() {
  {
    // wake is atomic, yet it is set under the mutex: otherwise a waiter that had just checked it
    // and was about to sleep could miss the notification.
    std::lock_guard lock(impl_->mutex);
    impl_->wake.store(true);
  }
  impl_->host_event.notify_all();
}

void Machine::Abort(int exit_code) {
  {
    std::lock_guard lock(impl_->mutex);
    // The code goes in before the request, so whoever sees the request with acquire order reads
    // the matching code.
    impl_->abort_code.store(exit_code);
    impl_->abort_requested.store(true, std::memory_order_release);
  }
  impl_->host_event.notify_all();
}

int Machine::Run(void (*load)(), void (*entry)()) {
  Impl& m = *impl_;
  if (m.ran) Fatal("a Machine runs one program only");
  if (g_running != nullptr) Fatal("another machine is running");
  m.ran = true;
  // Clears g_running on every way out, including an exception other than ProgramExit, which Run
  // lets through.
  struct RunningGuard {
    explicit RunningGuard(Impl* machine) { g_running = machine; }
    ~RunningGuard() { g_running = nullptr; }
  } guard(&m);
  m.AnchorHostClock();
  m.startup.master_mask = m.pic.Mask(false);
  m.startup.slave_mask = m.pic.Mask(true);
  int code = 0;
  try {
    m.loading = true;
    load();
    m.loading = false;
    entry();  // returning from the entry is a return to DOS with code 0
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  // Repeated because an Exit inside load jumps past the line that clears it.
  m.loading = false;
  if (m.card) m.card->Flush(m);  // the sink gets every frame that fell due
  m.files.CloseAll();
  return code;
}

void Machine::Linger(TimeNs duration_ns) {
  Impl& m = *impl_;
  if (!m.ran || m.abort_requested.load()) return;  // an aborted run stopped at once
  // The program is gone: nothing of it may run, so interrupts stay off while the devices, the
  // refreshes and the card's clock move on.
  m.interrupt_flag = false;
  // DispatchInterrupts hands out lines while either flag is set, so both must be off.
  m.real_mode = false;
  try {
    m.RunUntil(m.now_ns + duration_ns);
  } catch (const ProgramExit&) {
    // Aborted meanwhile (a sink that failed, a second Ctrl-C): the linger ends there.
  }
  // Also reached after an abort during the linger, so the frames due up to then are still handed
  // over.
  if (m.card) m.card->Flush(m);
}

TimeNs Machine::Now() const { return impl_->now_ns; }

const volatile uint8_t* Machine::Symbol(const std::string& name) const {
  const auto it = impl_->symbols.find(name);
  return it == impl_->symbols.end() ? nullptr : it->second.address;
}

const std::vector<std::string>& Machine::CallLog() const { return impl_->log; }

std::optional<TimeNs> Machine::FileOpenedAt(const std::string& name) const {
  std::string upper = name;
  // Folds only a to z, to match upper-case keys in opened_at: "a.dat" is looked up as "A.DAT".
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const auto it = impl_->opened_at.find(upper);
  if (it == impl_->opened_at.end()) return std::nullopt;
  return it->second;
}

uint16_t Machine::TimerDivisor() const { return impl_->timer.divisor; }

InterruptHandler Machine::CurrentHandler(int line) const {
  return line >= 0 && line < 16 ? impl_->handlers[line] : nullptr;
}

}  // namespace machine
