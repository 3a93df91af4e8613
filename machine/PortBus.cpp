// The port bus's table and the handlers of unclaimed ports.
#include "machine/PortBus.h"

namespace machine {
namespace {

uint8_t UnmappedRead(Machine::Impl&, uint16_t) { return 0xFF; }
void UnmappedWrite(Machine::Impl&, uint16_t, uint8_t) {}

}  // namespace

PortBus::PortBus() {
  for (Entry& entry : table_) entry = {&UnmappedRead, &UnmappedWrite};
}

void PortBus::Map(uint16_t port, ReadFn read, WriteFn write) {
  if (port >= kPortCount) return;
  table_[port].read = read ? read : &UnmappedRead;
  table_[port].write = write ? write : &UnmappedWrite;
}

}  // namespace machine
