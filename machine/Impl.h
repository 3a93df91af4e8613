// The machine's whole state: memory, the devices on the port bus, the processor's interrupt state,
// DOS's open files, the clock and the scheduler that moves it, and what the host threads hand in.
// Internal to machine/; the devices' port handlers reach each other through it.
//
// Scheduling: every device can tell the time of its next event (a timer tick, a refresh, a key
// byte, the sound card's next frame chunk, timer fire or heard block). RunUntil(T) takes them in
// time order up to T, moving now_ns to each and taking the interrupts they raise in between. The
// virtual clock calls it with the time a wait ends; the real clock with the host's time after
// sleeping until the next event or a host wake-up. Handlers always run on the Run thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/Api.h"
#include "machine/Dac.h"
#include "machine/DmaController.h"
#include "machine/DosFiles.h"
#include "machine/InterruptController.h"
#include "machine/KeyboardController.h"
#include "machine/Layout.h"
#include "machine/Machine.h"
#include "machine/PortBus.h"
#include "machine/SoundCard.h"
#include "machine/Time.h"
#include "machine/Timer.h"
#include "machine/VgaAttribute.h"

namespace machine {

// How the machine ends a program (DOS function 4Ch, Abort): thrown at the exit point, caught by
// Machine::Run. The program's own code never sees it.
struct ProgramExit {
  int code = 0;
};

// Ends the process with a message: a programming error of the program on the machine.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

class HostStreamSink final : public TextSink {
 public:
  explicit HostStreamSink(std::FILE* stream) : stream_(stream) {}
  void Write(const char* bytes, size_t size) override {
    std::fwrite(bytes, 1, size, stream_);
    std::fflush(stream_);
  }

 private:
  std::FILE* stream_;
};

struct Machine::Impl {
  explicit Impl(const MachineConfig& machine_config);

  // ---- Safe points and waiting (Scheduler.cpp) ----
  // Every port access is a safe point, some eighty a tick of the card's music: the virtual
  // clock's usual case (no abort asked, no key handed in) is taken here inline, everything else
  // in SafePointSlow.
  void SafePoint() {
    if (config.clock == ClockKind::kReal || abort_requested.load(std::memory_order_acquire) ||
        has_posted.load(std::memory_order_acquire)) {
      SafePointSlow();
    } else {
      TakeDue();
    }
  }
  void SafePointSlow();
  // What a port write made due at once (an unmasked request, an ended interrupt), without
  // moving the clock.
  void TakeDue() {
    if (NextEventTime() <= now_ns ||
        (!in_handler && (interrupt_flag || real_mode) && pic.Pending() >= 0)) {
      RunUntil(now_ns);
    }
  }
  void RunUntil(TimeNs until_ns);
  // Waits until `deadline_ns` (or a wake-up), taking events and interrupts on the way.
  void WaitUntil(TimeNs deadline_ns);
  void Halt();
  void PaceFrame();
  TimeNs NextEventTime() const {
    TimeNs t = refresh_next_ns < timer.next_ns ? refresh_next_ns : timer.next_ns;
    const TimeNs key = keyboard.NextTime(pic);
    if (key < t) t = key;
    if (card) {
      const TimeNs sound = card->NextTime();
      if (sound < t) t = sound;
    }
    return t;
  }
  TimeNs HostNow() const;
  // The real clock from here: machine time now is the host's time now.
  void AnchorHostClock();
  void HoldWhilePaused();
  // The refresh a step stopped at: machine time stays there while paused, and goes on from there.
  void EndStep();
  // Machine time follows the host's clock: the real clock, except during a step.
  bool OnHostTime() const { return config.clock == ClockKind::kReal && !stepping; }
  void CheckAbort();

  // ---- Interrupts (Interrupts.cpp) ----
  void DispatchInterrupts();
  void RunProtectedHandler(int line);
  void RunRealModeVector(int line);
  InterruptHandler CallbackAt(uint32_t segment_offset) const;
  uint32_t AddCallback(InterruptHandler handler);

  // ---- Real-mode services (Dos.cpp, Bios.cpp) ----
  void RealModeCall(uint8_t vector, RealModeRegisters& registers);
  void DosCall(RealModeRegisters& registers);
  void VideoCall(RealModeRegisters& registers);
  void BiosInterrupt(int line);  // the BIOS's own handler of a hardware line
  void PowerOn();
  void ConsoleText(const char* bytes, size_t size);  // DOS console: the sink and the text screen
  [[noreturn]] void Exit(int code);

  // ---- Memory ----
  // `size` bytes from `address`, or null when they do not all lie in the machine.
  uint8_t* Linear(uint32_t address, uint32_t size) {
    if (address > memory.size() || size > memory.size() - address) return nullptr;
    return memory.data() + address;
  }
  uint16_t Word(uint32_t address) const { return memory[address] | memory[address + 1] << 8; }
  void SetWord(uint32_t address, uint16_t value) {
    memory[address] = static_cast<uint8_t>(value);
    memory[address + 1] = static_cast<uint8_t>(value >> 8);
  }
  uint32_t VectorEntry(uint8_t vector) const {
    return uint32_t{Word(vector * 4u + 2)} << 16 | Word(vector * 4u);
  }
  void SetVectorEntry(uint8_t vector, uint32_t segment_offset) {
    SetWord(vector * 4u, static_cast<uint16_t>(segment_offset));
    SetWord(vector * 4u + 2, static_cast<uint16_t>(segment_offset >> 16));
  }

  // ---- Trace ----
  bool tracing() const { return config.trace_calls; }
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  MachineConfig config;
  std::vector<uint8_t> memory;
  PortBus bus;
  InterruptController pic;
  Timer timer;
  Dac dac;
  AttributeController attribute;
  KeyboardController keyboard;
  DmaController dma;
  std::optional<SoundCard> card;
  DosFiles files;

  // Display
  uint8_t video_mode = 0x03;
  uint64_t refresh_index = 0;
  TimeNs refresh_next_ns = 0;

  // Processor
  bool interrupt_flag = true;
  bool in_handler = false;
  bool real_mode = false;  // inside a DOS or BIOS call: interrupts go through the vector table
  uint64_t interrupts_taken = 0;
  std::array<InterruptHandler, 16> handlers{};
  std::vector<InterruptHandler> callbacks;

  // Clock. On the real clock machine time is the host's steady clock less host_offset_ns (the
  // host's time at machine time 0, moved on by each pause). While paused the Run thread holds at
  // its next safe point; Resume moves the offset on by the pause's length, so machine time takes
  // up where it stopped.
  TimeNs now_ns = 0;
  std::atomic<int64_t> host_offset_ns{0};
  std::atomic<bool> paused{false};
  std::atomic<int64_t> paused_at_host_ns{0};
  std::atomic<bool> holding{false};  // the Run thread is held by a pause
  // Steps asked for and not yet taken (under mutex); the Run thread's step under way, up to the
  // hand-over of refresh step_refresh.
  uint32_t steps_asked = 0;
  bool stepping = false;
  uint64_t step_refresh = 0;
  TimeNs pace_base_ns = 0;
  uint64_t pace_frames = 0;

  // The 0x3DA polling loop: whether the last port access was a read of it, and whether the read
  // under way is the second of such a pair.
  bool last_access_status_read = false;
  bool status_poll = false;

  // The program
  bool loading = false;
  bool ran = false;
  uint32_t image_next = kImageAddress;
  StartupInfo startup;
  struct Symbol {
    const volatile uint8_t* address = nullptr;
    uint32_t size = 0;
  };
  std::unordered_map<std::string, Symbol> symbols;
  std::unordered_map<std::string, TimeNs> opened_at;  // by upper-case name
  std::vector<std::string> log;

  // Sinks
  HostStreamSink host_stdout{stdout};
  HostStreamSink host_stderr{stderr};
  DisplaySink* display = nullptr;
  DisplaySink* frames = nullptr;  // every PaceFrame
  uint64_t frames_drawn = 0;
  AudioSink* audio = nullptr;
  TextSink* console = &host_stdout;
  TextSink* error = &host_stderr;

  // What other threads hand in.
  std::mutex mutex;
  std::condition_variable host_event;
  std::vector<uint8_t> posted_keys;  // under mutex
  std::atomic<bool> has_posted{false};
  std::atomic<bool> wake{false};
  std::atomic<bool> abort_requested{false};
  std::atomic<int> abort_code{0};
};

// The machine running the program (set by Machine::Run for its duration).
extern Machine::Impl* g_running;
inline Machine::Impl& Running() {
  if (g_running == nullptr) Fatal("no machine is running the program");
  return *g_running;
}

// The power-on protected-mode handler of a line: passes the interrupt to its real-mode vector.
InterruptHandler DefaultInterruptHandler(int line);

// The standard palettes the BIOS loads into the DAC (VgaPalettes.cpp).
void StandardPalette256(uint8_t palette[768]);
void TextModePalette(uint8_t palette[768]);

}  // namespace machine
