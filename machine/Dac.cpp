// The VGA DAC's ports (see Dac.h for the map).
#include "machine/Dac.h"

#include <cstring>

#include "machine/Impl.h"

namespace machine {
namespace {

// Choosing an entry also restarts the component count, so a colour left after one or two
// components never reaches colours.
void WriteWriteIndex(Machine::Impl& m, uint16_t, uint8_t value) {
  m.dac.write_index = value;
  m.dac.write_component = 0;
  m.dac.read_mode = false;
}

uint8_t ReadWriteIndex(Machine::Impl& m, uint16_t) { return m.dac.write_index; }

void WriteReadIndex(Machine::Impl& m, uint16_t, uint8_t value) {
  m.dac.read_index = value;
  m.dac.read_component = 0;
  m.dac.read_mode = true;
}

uint8_t ReadState(Machine::Impl& m, uint16_t) { return m.dac.read_mode ? 0x03 : 0x00; }

void WriteData(Machine::Impl& m, uint16_t, uint8_t value) {
  Dac& dac = m.dac;
  dac.write_latch[dac.write_component] = value & 0x3F;
  if (++dac.write_component == 3) {
    // The entry changes only once all three components are latched, so a half-written colour
    // cannot be read back. The 8-bit index keeps the copy in bounds: entry 255 starts at 765 and
    // ends at 767.
    std::memcpy(&dac.colours[dac.write_index * 3u], dac.write_latch.data(), 3);
    dac.write_component = 0;
    ++dac.write_index;
  }
}

uint8_t ReadData(Machine::Impl& m, uint16_t) {
  Dac& dac = m.dac;
  const uint8_t value = dac.colours[dac.read_index * 3u + dac.read_component];
  if (++dac.read_component == 3) {
    dac.read_component = 0;
    ++dac.read_index;
  }
  return value;
}

}  // namespace

void Dac::Attach(PortBus& bus) {
  bus.Map(0x3C7, &ReadState, &WriteReadIndex);
  bus.Map(0x3C8, &ReadWriteIndex, &WriteWriteIndex);
  bus.Map(0x3C9, &ReadData, &WriteData);
}

// Reads 768 bytes from palette. Both component counts restart, but the two indexes and read_mode
// keep their values.
void Dac::Load(const uint8_t* palette) {
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = palette[i] & 0x3F;
  write_component = 0;
  read_component = 0;
}

}  // namespace machine
