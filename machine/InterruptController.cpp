// The interrupt controllers' registers and priorities (see InterruptController.h for the map).
#include "machine/InterruptController.h"

#include <bit>

#include "machine/Impl.h"

namespace machine {
namespace {

int LowestBit(uint8_t bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

void WriteMasterCommand(Machine::Impl& m, uint16_t, uint8_t v) { m.pic.WriteCommand(false, v); }
void WriteSlaveCommand(Machine::Impl& m, uint16_t, uint8_t v) { m.pic.WriteCommand(true, v); }
void WriteMasterData(Machine::Impl& m, uint16_t, uint8_t v) { m.pic.WriteData(false, v); }
void WriteSlaveData(Machine::Impl& m, uint16_t, uint8_t v) { m.pic.WriteData(true, v); }
uint8_t ReadMasterCommand(Machine::Impl& m, uint16_t) { return m.pic.ReadCommand(false); }
uint8_t ReadSlaveCommand(Machine::Impl& m, uint16_t) { return m.pic.ReadCommand(true); }
uint8_t ReadMasterData(Machine::Impl& m, uint16_t) { return m.pic.ReadData(false); }
uint8_t ReadSlaveData(Machine::Impl& m, uint16_t) { return m.pic.ReadData(true); }

}  // namespace

void InterruptController::Attach(PortBus& bus) {
  bus.Map(0x20, &ReadMasterCommand, &WriteMasterCommand);
  bus.Map(0x21, &ReadMasterData, &WriteMasterData);
  bus.Map(0xA0, &ReadSlaveCommand, &WriteSlaveCommand);
  bus.Map(0xA1, &ReadSlaveData, &WriteSlaveData);
}

void InterruptController::Raise(int line) {
  if (line < 0 || line > 15) return;
  // Raising a line again before it is acknowledged changes nothing: one bit holds one request, not
  // a count.
  chips_[line >= 8].irr |= static_cast<uint8_t>(1u << (line & 7));
}

int InterruptController::Best(const Chip& chip, uint8_t extra_request) {
  const int line = LowestBit(static_cast<uint8_t>((chip.irr | extra_request) & ~chip.imr));
  if (line < 0) return -1;
  // A line in service at the same or a higher priority holds the request back.
  const uint8_t higher_or_same = static_cast<uint8_t>((2u << line) - 1);
  return (chip.isr & higher_or_same) ? -1 : line;
}

int InterruptController::PendingRequest() const {
  const int slave_line = Best(chips_[1], 0);
  const int line = Best(chips_[0], slave_line >= 0 ? 0x04 : 0x00);
  if (line < 0) return -1;
  return line == 2 && slave_line >= 0 ? 8 + slave_line : line;
}

int InterruptController::Acknowledge() {
  const int line = Pending();
  if (line < 0) return -1;
  if (line >= 8) {
    const uint8_t bit = static_cast<uint8_t>(1u << (line - 8));
    chips_[1].irr &= static_cast<uint8_t>(~bit);
    chips_[1].isr |= bit;
    chips_[0].isr |= 0x04;
  } else {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    chips_[0].irr &= static_cast<uint8_t>(~bit);
    chips_[0].isr |= bit;
  }
  return line;
}

uint8_t InterruptController::Vector(int line) const {
  return static_cast<uint8_t>(chips_[line >= 8].vector_base + (line & 7));
}

void InterruptController::WriteCommand(bool slave, uint8_t value) {
  Chip& chip = chips_[slave];
  if (value & 0x10) {  // initialisation word 1
    // The next data writes are taken as initialisation words, not as the mask, until init_step is
    // back at 0.
    chip.init_step = 2;
    chip.expect_word4 = value & 0x01;
    chip.single = value & 0x02;
    chip.imr = 0;
    chip.isr = 0;
    chip.irr = 0;
    chip.read_isr = false;
    return;
  }
  if (value & 0x08) {  // operation word 3
    // Without bit 1 the earlier choice stands: 0x0A selects the requests for later reads, 0x0B the
    // lines in service.
    if (value & 0x02) chip.read_isr = value & 0x01;
    return;
  }
  switch (value & 0xE0) {  // operation word 2
    case 0x20: {           // non-specific end of interrupt
      // The lowest bit in service is the highest priority, so nested handlers end innermost first.
      const int line = LowestBit(chip.isr);
      if (line >= 0) chip.isr &= static_cast<uint8_t>(~(1u << line));
      break;
    }
    case 0x60:  // specific end of interrupt
      chip.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
      break;
    default:  // rotation and priority commands are not modelled
      break;
  }
}

void InterruptController::WriteData(bool slave, uint8_t value) {
  Chip& chip = chips_[slave];
  switch (chip.init_step) {
    case 2:
      chip.vector_base = value & 0xF8;
      // After a first word of 0x11 the steps run 2, 3, 4, 0; after 0x13 the single chip skips step
      // 3. Words 3 and 4 only advance the sequence, their values unused.
      chip.init_step = !chip.single ? 3 : chip.expect_word4 ? 4 : 0;
      return;
    case 3:
      chip.init_step = chip.expect_word4 ? 4 : 0;
      return;
    case 4:
      chip.init_step = 0;
      return;
    default:
      chip.imr = value;
      return;
  }
}

uint8_t InterruptController::ReadCommand(bool slave) const {
  const Chip& chip = chips_[slave];
  return chip.read_isr ? chip.isr : chip.irr;
}

}  // namespace machine
