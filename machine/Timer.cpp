// The timer's channel 0 ports and tick times (see Timer.h for the map).
#include "machine/Timer.h"

#include "machine/Impl.h"

namespace machine {
namespace {

void WriteCommand(Machine::Impl& m, uint16_t, uint8_t value) {
  Timer& timer = m.timer;
  if ((value >> 6) != 0) return;  // channels 1 and 2 are not modelled
  const uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    timer.latch = timer.CountAt(m.now_ns);
    timer.latched = true;
    timer.read_high = false;
    return;
  }
  timer.access = access;
  timer.mode = (value >> 1) & 7;
  timer.write_high = access == 2;
  timer.read_high = access == 2;
  timer.latched = false;
}

void WriteCounter(Machine::Impl& m, uint16_t, uint8_t value) {
  Timer& timer = m.timer;
  switch (timer.access) {
    case 1:
      timer.divisor = value;
      break;
    case 2:
      timer.divisor = static_cast<uint16_t>(value << 8);
      break;
    default:
      // The old rate runs on until the high byte arrives. Bytes 0xA9 and 0x04 give 1193, about
      // 1000 Hz.
      if (!timer.write_high) {
        timer.low_byte = value;
        timer.write_high = true;
        return;
      }
      timer.divisor = static_cast<uint16_t>(value << 8 | timer.low_byte);
      timer.write_high = false;
      break;
  }
  timer.Restart(m.now_ns);
}

uint8_t ReadCounter(Machine::Impl& m, uint16_t) {
  Timer& timer = m.timer;
  const uint16_t count = timer.latched ? timer.latch : timer.CountAt(m.now_ns);
  bool high = timer.access == 2 || (timer.access == 3 && timer.read_high);
  if (timer.access == 3) timer.read_high = !timer.read_high;
  // read_high has already been flipped, so in low-then-high access the latch is released only
  // after the high byte.
  if (timer.latched && (timer.access != 3 || !timer.read_high)) timer.latched = false;
  return high ? static_cast<uint8_t>(count >> 8) : static_cast<uint8_t>(count);
}

}  // namespace

void Timer::Attach(PortBus& bus) {
  bus.Map(0x40, &ReadCounter, &WriteCounter);
  bus.Map(0x43, nullptr, &WriteCommand);
}

void Timer::Restart(TimeNs now_ns) {
  start_ns = now_ns;
  next_tick = 1;
  next_ns = start_ns + ScaledTime(next_tick, Period(), kTimerHz);
}

void Timer::Fire() {
  ++next_tick;
  // Computed from start_ns rather than added to next_ns, so rounding does not build up.
  next_ns = start_ns + ScaledTime(next_tick, Period(), kTimerHz);
}

uint16_t Timer::CountAt(TimeNs now_ns) const {
  const uint64_t elapsed = static_cast<uint64_t>(static_cast<unsigned __int128>(now_ns - start_ns) *
                                                 kTimerHz / 1000000000ull);
  // Runs from Period() down to 1: with divisor 1000 and 2300 steps elapsed it gives 700. A full
  // 65536 reads as 0.
  return static_cast<uint16_t>(Period() - elapsed % Period());
}

}  // namespace machine
