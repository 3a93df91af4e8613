// The port bus: one table of read and write handlers per I/O port, filled by the devices when the
// machine is built. A port no device claims reads 0xFF and ignores writes. Ports from 0x400 up are
// not decoded at all (the ISA bus of this machine decodes ten address lines).
#pragma once

#include <array>
#include <cstdint>

#include "machine/Machine.h"

namespace machine {

class PortBus {
 public:
  using ReadFn = uint8_t (*)(Machine::Impl& machine, uint16_t port);
  using WriteFn = void (*)(Machine::Impl& machine, uint16_t port, uint8_t value);
  static constexpr uint32_t kPortCount = 0x400;

  PortBus();
  // Claims a port for a device; a null function leaves that direction unmapped.
  void Map(uint16_t port, ReadFn read, WriteFn write);

  uint8_t Read(Machine::Impl& machine, uint16_t port) const {
    return port < kPortCount ? table_[port].read(machine, port) : uint8_t{0xFF};
  }
  void Write(Machine::Impl& machine, uint16_t port, uint8_t value) const {
    if (port < kPortCount) table_[port].write(machine, port, value);
  }

 private:
  struct Entry {
    ReadFn read = nullptr;
    WriteFn write = nullptr;
  };
  std::array<Entry, kPortCount> table_{};
};

}  // namespace machine
