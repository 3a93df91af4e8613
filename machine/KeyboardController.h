// The keyboard controller: scan-code bytes from the keyboard, one at a time.
//
//   0x60 read   the latched byte (set-1 scan code; bit 7 set = release; 0xE0/0xE1 prefixes come as
//               bytes of their own). Reading it empties the output buffer; reading again gives
//               the same byte.
//   0x64 read   status: bit 0 = output buffer full. Writes to 0x60 and 0x64 (commands) are
//               accepted and ignored.
//
// Each byte latched raises line 1. The next byte is latched once the previous one was read and
// its interrupt has ended (the line is neither requested nor in service), and not before its own
// time: a byte scheduled at t is latched at t or as soon after as that allows.
#pragma once

#include <cstdint>
#include <deque>

#include "machine/InterruptController.h"
#include "machine/Machine.h"
#include "machine/PortBus.h"
#include "machine/Time.h"

namespace machine {

struct KeyboardController {
  struct Key {
    TimeNs at_ns = 0;
    uint8_t byte = 0;
  };
  std::deque<Key> queue;  // in time order
  uint8_t data = 0;
  bool full = false;

  void Attach(PortBus& bus);
  void Schedule(TimeNs at_ns, uint8_t byte);  // keeps time order; equal times keep their order
  // Asked at every port access: inline, and the empty queue (the usual case) answers first.
  TimeNs NextTime(const InterruptController& pic) const {
    if (queue.empty() || full || pic.Requested(1) || pic.InService(1)) return kNever;
    return queue.front().at_ns;
  }
  void Latch(InterruptController& pic);  // the byte due at NextTime
};

}  // namespace machine
