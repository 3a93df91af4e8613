// The VGA attribute controller and the input status register, and the refresh timing they follow.
//
//   0x3C0 write  index and data in turn (a flip-flop): first the index (bits 0-4 the register,
//                bit 5 "palette address source", which keeps the display on), then the data for
//                that register. Register 0x11 is the overscan (border) colour. 0x31 = index 0x11
//                with bit 5 set.
//   0x3C0 read   the last index written (with bit 5)
//   0x3C1 read   the data of the indexed register
//   0x3DA read   input status 1: bit 3 = vertical retrace, bit 0 = display disabled (here the same
//                as bit 3: horizontal blanking is not modelled); reading it puts the flip-flop
//                into its index state.
//
// Timing: refresh k starts at RefreshTime(k) (70.086 Hz) with its vertical retrace, which lasts
// two scan lines (1600 pixel clocks at 25.175 MHz, 63.555 us). Text mode keeps the same timing.
// Two reads of 0x3DA in a row with no other port access between them make the second one wait
// until the value changes (see the port bus in Api.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "machine/Machine.h"
#include "machine/PortBus.h"

namespace machine {

constexpr TimeNs kRetraceNs = 2ull * 800 * 1000000000ull / 25175000;  // 63555 ns

// The index of the refresh under way at time t (the last one that started at or before t).
uint64_t RefreshIndexAt(TimeNs t);
bool InRetrace(TimeNs t);
uint8_t InputStatusAt(TimeNs t);
// The first time after t at which InputStatusAt changes.
TimeNs NextStatusChange(TimeNs t);

struct AttributeController {
  std::array<uint8_t, 0x15> registers{};
  uint8_t index = 0;         // with bit 5
  bool expect_data = false;  // the flip-flop: false = the next write is an index

  // The status-register poll: the value the last 0x3DA read gave.
  uint8_t last_status = 0;

  uint8_t Border() const { return registers[0x11]; }
  void Attach(PortBus& bus);
  // Register contents of a mode set: palette registers for 16 colours, border 0.
  void SetForMode(uint8_t mode);
};

}  // namespace machine
