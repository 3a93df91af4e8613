// The two interrupt controllers: the master takes lines 0-7, the slave lines 8-15 and reaches the
// processor through the master's line 2. Fixed priorities: line 0 first, then 1, then the slave's
// 8 to 15 (through line 2), then 3 to 7.
//
//   0x20 / 0xA0 write  0x20 non-specific end of interrupt (clears the highest in-service line),
//                      0x60+n specific end of interrupt for line n of that controller,
//                      0x0A / 0x0B select what a read of 0x20 / 0xA0 gives (request / in-service),
//                      bit 4 set: initialisation word 1 (then 2, 3 and, when bit 0 was set, 4 on
//                      the mask port; word 2 is the vector of the controller's line 0)
//   0x20 / 0xA0 read   request register (IRR) or in-service register (ISR), as selected
//   0x21 / 0xA1        mask register (IMR): bit n set = line n masked
//
// At power-on the BIOS leaves the timer (0), keyboard (1), cascade (2) and floppy (6) lines of the
// master unmasked (mask 0xB8) and of the slave the coprocessor (13) and hard disk (14) lines
// (mask 0x9F); everything else is masked. A raised line sets its request bit whether or not it is
// masked (edge triggered); the mask only holds it back.
#pragma once

#include <cstdint>

#include "machine/PortBus.h"

namespace machine {

class InterruptController {
 public:
  static constexpr uint8_t kPowerOnMasterMask = 0xB8;
  static constexpr uint8_t kPowerOnSlaveMask = 0x9F;

  void Attach(PortBus& bus);

  void Raise(int line);
  // The line the processor would be given now, or -1.
  int Pending() const {
    if ((chips_[0].irr | chips_[1].irr) == 0) return -1;  // the usual case, on every port access
    return PendingRequest();
  }
  // Hands the pending line to the processor: its request becomes in-service. -1 when none.
  int Acknowledge();
  bool Requested(int line) const { return (chips_[line >= 8].irr >> (line & 7)) & 1; }
  bool InService(int line) const { return (chips_[line >= 8].isr >> (line & 7)) & 1; }
  uint8_t Mask(bool slave) const { return chips_[slave].imr; }
  // The real-mode vector of a line (0x08-0x0F, 0x70-0x77 as the BIOS programs them).
  uint8_t Vector(int line) const;

  // Port handlers, by controller.
  void WriteCommand(bool slave, uint8_t value);
  void WriteData(bool slave, uint8_t value);
  uint8_t ReadCommand(bool slave) const;
  uint8_t ReadData(bool slave) const { return chips_[slave].imr; }

 private:
  struct Chip {
    uint8_t irr = 0;
    uint8_t isr = 0;
    uint8_t imr = 0;
    uint8_t vector_base = 0;
    bool read_isr = false;
    uint8_t init_step = 0;  // 0 = running; 2, 3, 4 = expecting that initialisation word
    bool expect_word4 = false;
    bool single = false;  // no cascade: no initialisation word 3
  };
  int PendingRequest() const;
  // The highest-priority unmasked request not held back by a line in service, or -1.
  static int Best(const Chip& chip, uint8_t extra_request);

  Chip chips_[2] = {{0, 0, kPowerOnMasterMask, 0x08, false, 0, false, false},
                    {0, 0, kPowerOnSlaveMask, 0x70, false, 0, false, false}};
};

}  // namespace machine
