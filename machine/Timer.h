// The programmable interval timer, channel 0 (the one wired to interrupt line 0).
//
//   0x43 write  mode/command: bits 7-6 channel (only 0 is modelled), bits 5-4 access
//               (00 latch the count, 01 low byte only, 10 high byte only, 11 low then high),
//               bits 3-1 mode (kept, all run as a rate generator), bit 0 BCD (ignored).
//               0x36 = channel 0, low then high, mode 3.
//   0x40 write  the divisor, as the access mode says; it takes effect with its last byte: the
//               channel restarts and raises line 0 every divisor / 1193182 s from then on
//               (divisor 0 means 65536; at power-on the divisor is 0, about 18.2 Hz)
//   0x40 read   the current count (latched by command 00, else live), low then high byte
//
// Tick n after a (re)start at time s falls at s + floor(n * divisor * 1e9 / 1193182) ns.
#pragma once

#include <cstdint>

#include "machine/Machine.h"
#include "machine/PortBus.h"

namespace machine {

constexpr uint64_t kTimerHz = 1193182;

struct Timer {
  uint16_t divisor = 0;
  TimeNs start_ns = 0;
  uint64_t next_tick = 1;  // index of the next tick since start_ns
  TimeNs next_ns = 0;

  uint8_t access = 3;  // of the last command
  uint8_t mode = 3;
  bool write_high = false;  // the next byte written is the high byte
  uint8_t low_byte = 0;
  bool read_high = false;
  bool latched = false;
  uint16_t latch = 0;

  Timer() { Restart(0); }
  void Attach(PortBus& bus);
  void Restart(TimeNs now_ns);
  void Fire();  // the tick at next_ns has been delivered; schedules the next
  uint16_t CountAt(TimeNs now_ns) const;
  uint64_t Period() const { return divisor == 0 ? 65536 : divisor; }
};

}  // namespace machine
