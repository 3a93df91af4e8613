// The PC's two DMA controllers: the first moves bytes on channels 0 to 3, the second words on
// channels 5 to 7 (its channel 4 cascades the first). A device on the bus asks for its channel's
// data with Read; what the controller gives it follows the channel's registers as the program set
// them. Only memory-to-device ("read") transfers are moved: no device here writes to memory.
//
// Ports, first controller (channels 0-3)      second controller (channels 4-7)
//   0x00 + 2c  address (low byte, high byte)    0xC0 + 4(c-4)  word address (low, high)
//   0x01 + 2c  count - 1 (low byte, high byte)  0xC2 + 4(c-4)  count - 1 in words (low, high)
//   0x08 read  status: bits 3-0 terminal count  0xD0 read      status, as the first's
//              reached on channel 3-0 (reading
//              clears them), bits 7-4 requests
//   0x0A       single mask: bits 1-0 channel,   0xD4           single mask
//              bit 2 set masks, clear unmasks
//   0x0B       mode: bits 1-0 channel, bits 3-2 0xD6           mode
//              transfer (01 write to memory,
//              10 read from memory), bit 4
//              auto-initialise, bit 5 address
//              decrements, bits 7-6 the mode
//   0x0C       clear the byte flip-flop         0xD8           clear the flip-flop
//   0x0D       master clear: every channel      0xDA           master clear
//              masked, flip-flop cleared
//   0x0E       clear every mask                 0xDC           clear every mask
//   0x0F       masks of all four, bits 3-0      0xDE           masks of all four
// Page registers (address bits 23-16; for channels 5-7 bits 23-17, the word address giving bits
// 16-1): channel 0 0x87, 1 0x83, 2 0x81, 3 0x82, 5 0x8B, 6 0x89, 7 0x8A.
//
// The address and count registers are 16 bits through the flip-flop: the first access after a
// clear takes the low byte, the next the high byte, and so on. The address wraps within its 64 KB
// (words: 128 KB) page, as the page register does not count. The count reaching its end sets the
// channel's terminal-count status bit; a channel in auto-initialise mode then starts again from
// the values last written, else it stays where it ended and is masked.
#pragma once

#include <array>
#include <cstdint>

#include "machine/Machine.h"
#include "machine/PortBus.h"

namespace machine {

class DmaController {
 public:
  void Attach(PortBus& bus);
  // Whether `channel` would move data now: unmasked and set for a read transfer.
  bool Ready(int channel) const;
  // Moves up to `max_bytes` bytes from memory for the device on `channel`, stopping at terminal
  // count. Gives the bytes moved (whole words on channels 4-7); `ended` says whether terminal
  // count was reached.
  uint32_t Read(Machine::Impl& m, int channel, uint8_t* out, uint32_t max_bytes, bool& ended);

 private:
  struct Channel {
    uint16_t base_address = 0, base_count = 0;  // as written
    uint16_t address = 0, count = 0;            // as the transfer has moved them
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
  };
  struct Chip {
    std::array<Channel, 4> channels{};
    bool flip_flop = false;
    uint8_t status = 0;
  };
  void WritePort(Machine::Impl& m, uint16_t port, uint8_t value);
  uint8_t ReadPort(uint16_t port);
  void WriteRegister(Chip& chip, int index, bool count, uint8_t value);
  void Unmasked(Machine::Impl& m, int channel);

  std::array<Chip, 2> chips_{};
};

}  // namespace machine
