// The PC's DMA controllers: their registers and the memory-to-device transfer (see
// DmaController.h for the map).
#include "machine/DmaController.h"

#include <algorithm>
#include <cstring>

#include "machine/Impl.h"

namespace machine {
namespace {

// Keeps the registers of two four-channel chips and copies guest memory to a device along them.
// Port writes program a channel, and an unmasking write that leaves it ready tells the sound card,
// which can then draw data through Read. Read advances the same current address and count that
// port reads give back, so a program can watch a transfer move. Address and count bytes go through
// one flip-flop per chip, shared by reads, writes and all its channels, so each pair must be
// finished, or the flip-flop cleared, before another starts.
constexpr uint8_t kMaskBit = 0x04;
constexpr uint8_t kTransferBits = 0x0C, kReadTransfer = 0x08;
constexpr uint8_t kAutoInitialise = 0x10, kDecrement = 0x20;

// The page register of each channel (0 where there is none: 4 cascades).
constexpr std::array<uint16_t, 8> kPagePorts = {0x87, 0x83, 0x81, 0x82, 0, 0x8B, 0x89, 0x8A};

// The chip and its port offset: 0x00-0x0F for the first, 0xC0-0xDF (every other port) for the
// second, as register numbers 0-15; -1 for a port of neither.
int ChipOf(uint16_t port, int& reg) {
  // Both chips end up with the same register numbers, so one switch serves them: port 0xD4 gives
  // (0xD4 - 0xC0) >> 1 = 0x0A, the single mask. `reg` is left untouched when the result is -1.
  if (port < 0x10) {
    reg = port;
    return 0;
  }
  if (port >= 0xC0 && port < 0xE0 && (port & 1) == 0) {
    reg = (port - 0xC0) >> 1;
    return 1;
  }
  return -1;
}

}  // namespace

void DmaController::Attach(PortBus& bus) {
  const auto read = [](Machine::Impl& m, uint16_t port) { return m.dma.ReadPort(port); };
  const auto write = [](Machine::Impl& m, uint16_t port, uint8_t value) {
    m.dma.WritePort(m, port, value);
  };
  for (uint16_t port = 0; port < 0x10; ++port) bus.Map(port, read, write);
  for (uint16_t port = 0xC0; port < 0xE0; port += 2) bus.Map(port, read, write);
  for (uint16_t port : kPagePorts) {
    // Channel 4's 0 entry must be skipped: port 0 is already channel 0's address register.
    if (port != 0) bus.Map(port, read, write);
  }
}

bool DmaController::Ready(int channel) const {
  const Channel& c = chips_[channel / 4].channels[channel % 4];
  return !c.masked && (c.mode & kTransferBits) == kReadTransfer;
}

uint32_t DmaController::Read(Machine::Impl& m, int channel, uint8_t* out, uint32_t max_bytes,
                             bool& ended) {
  ended = false;
  // Checked once is enough: within the loop only terminal count masks the channel, and that leaves
  // the loop.
  if (!Ready(channel)) return 0;
  Chip& chip = chips_[channel / 4];
  Channel& c = chip.channels[channel % 4];
  const bool words = channel >= 4;
  const uint32_t unit = words ? 2 : 1;
  uint32_t moved = 0;
  // At least one whole unit must fit, so `units` is never 0 and the loop always advances; on a
  // word channel an odd last byte of `out` stays unfilled.
  while (moved + unit <= max_bytes) {
    // A run up to terminal count, the end of the address's page or of `out`, moved at once.
    const bool down = (c.mode & kDecrement) != 0;
    // The register holds one less than the units left: 0x00FF means 256, and 0xFFFF means 65536,
    // which needs the 32-bit sum.
    const uint32_t to_end = uint32_t{c.count} + 1;
    // A falling address goes one unit at a time, since memcpy copies upwards. Rising from 0xFF00,
    // a run is at most 0x100 units; the address then wraps to 0 and the next run starts at the
    // bottom of the same page.
    const uint32_t in_page = down ? 1 : 0x10000u - c.address;
    const uint32_t units = std::min({to_end, in_page, (max_bytes - moved) / unit});
    // Words: the address counts words within a 128 KB page, the page's bit 0 unused.
    const uint32_t linear = words ? (uint32_t{c.page & 0xFEu} << 16) | uint32_t{c.address} << 1
                                  : uint32_t{c.page} << 16 | c.address;
    const uint8_t* from = m.Linear(linear, units * unit);
    if (from != nullptr) {
      std::memcpy(out + moved, from, units * unit);
    } else {
      // Addresses outside the machine read as 0xFF, and the channel still advances as for real
      // data.
      std::memset(out + moved, 0xFF, units * unit);
    }
    moved += units * unit;
    c.address = static_cast<uint16_t>(down ? c.address - units : c.address + units);
    const bool terminal = units == to_end;
    c.count = static_cast<uint16_t>(c.count - units);  // 0xFFFF after the last: terminal count
    if (terminal) {
      ended = true;
      chip.status |= static_cast<uint8_t>(1u << (channel % 4));
      // The channel stays unmasked after a reload, but the call ends here even with room left in
      // `out`, so the device sees each terminal count and has to call again for more.
      if ((c.mode & kAutoInitialise) != 0) {
        c.address = c.base_address;
        c.count = c.base_count;
      } else {
        c.masked = true;
      }
      break;
    }
  }
  return moved;
}

void DmaController::WriteRegister(Chip& chip, int index, bool count, uint8_t value) {
  Channel& c = chip.channels[index];
  // Each byte changes the base and then copies all of it to the current register, dropping any
  // progress made there. From a base of 0x1234, writing 0x78 and then 0x56 gives 0x1278 and then
  // 0x5678.
  uint16_t& base = count ? c.base_count : c.base_address;
  base = chip.flip_flop ? static_cast<uint16_t>((base & 0x00FF) | value << 8)
                        : static_cast<uint16_t>((base & 0xFF00) | value);
  chip.flip_flop = !chip.flip_flop;
  (count ? c.count : c.address) = base;
}

void DmaController::Unmasked(Machine::Impl& m, int channel) {
  // The mode has to be set before the unmasking, as a mode write does not notify the card.
  if (m.card && Ready(channel)) m.card->DmaReady(m, channel);
}

void DmaController::WritePort(Machine::Impl& m, uint16_t port, uint8_t value) {
  for (int channel = 0; channel < 8; ++channel) {
    if (kPagePorts[channel] == port && port != 0) {
      chips_[channel / 4].channels[channel % 4].page = value;
      return;
    }
  }
  int reg = 0;
  const int which = ChipOf(port, reg);
  if (which < 0) return;
  Chip& chip = chips_[which];
  const int first = which * 4;
  if (reg < 8) {
    // Even registers are addresses and odd ones counts: register 5 is the count of the chip's
    // channel 2.
    WriteRegister(chip, reg >> 1, (reg & 1) != 0, value);
    return;
  }
  switch (reg) {
    case 0x0A: {
      const int index = value & 3;
      chip.channels[index].masked = (value & kMaskBit) != 0;
      if ((value & kMaskBit) == 0) Unmasked(m, first + index);
      break;
    }
    case 0x0B:
      chip.channels[value & 3].mode = value;
      break;
    case 0x0C:
      chip.flip_flop = false;
      break;
    case 0x0D:
      // Addresses, counts, pages and modes survive a master clear.
      for (Channel& c : chip.channels) c.masked = true;
      chip.flip_flop = false;
      chip.status = 0;
      break;
    case 0x0E:
    case 0x0F:
      for (int index = 0; index < 4; ++index) {
        // Register 0x0E ignores the value and unmasks all four; for 0x0F a value of 0x0E leaves
        // only the chip's first channel unmasked.
        const bool masked = reg == 0x0F && (value >> index & 1) != 0;
        chip.channels[index].masked = masked;
        if (!masked) Unmasked(m, first + index);
      }
      break;
    default:
      break;  // the command and request registers: accepted, ignored
  }
}

uint8_t DmaController::ReadPort(uint16_t port) {
  for (int channel = 0; channel < 8; ++channel) {
    if (kPagePorts[channel] == port && port != 0)
      return chips_[channel / 4].channels[channel % 4].page;
  }
  int reg = 0;
  const int which = ChipOf(port, reg);
  if (which < 0) return 0xFF;
  Chip& chip = chips_[which];
  if (reg < 8) {
    const Channel& c = chip.channels[reg >> 1];
    // Gives the current values, not the bases: after terminal count without auto-initialise the
    // count reads 0xFFFF.
    const uint16_t word = (reg & 1) != 0 ? c.count : c.address;
    const uint8_t value =
        chip.flip_flop ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
    chip.flip_flop = !chip.flip_flop;
    return value;
  }
  if (reg == 0x08) {
    const uint8_t status = chip.status;
    chip.status = 0;
    return status;
  }
  return 0xFF;
}

}  // namespace machine
