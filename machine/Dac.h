// The VGA DAC: 256 colours of three 6-bit components.
//
//   0x3C8 write  write index (the entry the next three 0x3C9 writes set); read: the write index
//   0x3C9 write  red, green, blue in turn (bits 0-5 kept); after blue the entry is stored and the
//                write index moves on to the next entry (255 wraps to 0)
//   0x3C7 write  read index; read: 0x00 after a write index was set, 0x03 after a read index
//   0x3C9 read   red, green, blue of the read-index entry in turn, then the read index moves on
#pragma once

#include <array>
#include <cstdint>

#include "machine/PortBus.h"

namespace machine {

struct Dac {
  std::array<uint8_t, 768> colours{};
  uint8_t write_index = 0;
  uint8_t write_component = 0;
  std::array<uint8_t, 3> write_latch{};
  uint8_t read_index = 0;
  uint8_t read_component = 0;
  bool read_mode = false;

  void Attach(PortBus& bus);
  void Load(const uint8_t* palette);  // all 768 components, as a mode set does
};

}  // namespace machine
