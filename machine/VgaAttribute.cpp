// The attribute controller's ports, the input status register and the retrace timing (see
// VgaAttribute.h for the map).
#include "machine/VgaAttribute.h"

#include "machine/Impl.h"

namespace machine {

uint64_t RefreshIndexAt(TimeNs t) {
  uint64_t k = static_cast<uint64_t>(static_cast<unsigned __int128>(t) * kRefreshDen /
                                     (kRefreshNum * 1000000000ull));
  while (RefreshTime(k + 1) <= t) ++k;
  while (k > 0 && RefreshTime(k) > t) --k;
  return k;
}

bool InRetrace(TimeNs t) { return t - RefreshTime(RefreshIndexAt(t)) < kRetraceNs; }

uint8_t InputStatusAt(TimeNs t) { return InRetrace(t) ? 0x09 : 0x00; }

TimeNs NextStatusChange(TimeNs t) {
  const uint64_t k = RefreshIndexAt(t);
  const TimeNs retrace_end = RefreshTime(k) + kRetraceNs;
  return t < retrace_end ? retrace_end : RefreshTime(k + 1);
}

namespace {

void WriteAttribute(Machine::Impl& m, uint16_t, uint8_t value) {
  AttributeController& ac = m.attribute;
  if (!ac.expect_data) {
    ac.index = value & 0x3F;
  } else if ((ac.index & 0x1F) < ac.registers.size()) {
    ac.registers[ac.index & 0x1F] = value;
  }
  ac.expect_data = !ac.expect_data;
}

uint8_t ReadAttributeIndex(Machine::Impl& m, uint16_t) { return m.attribute.index; }

uint8_t ReadAttributeData(Machine::Impl& m, uint16_t) {
  const AttributeController& ac = m.attribute;
  const uint8_t reg = ac.index & 0x1F;
  return reg < ac.registers.size() ? ac.registers[reg] : uint8_t{0};
}

uint8_t ReadInputStatus(Machine::Impl& m, uint16_t) {
  AttributeController& ac = m.attribute;
  ac.expect_data = false;
  if (m.status_poll && InputStatusAt(m.now_ns) == ac.last_status) {
    // The second read of a polling loop: wait until the value is no longer what the last read
    // gave, and give what a tight loop would have seen at that instant, even when the real
    // clock wakes a little late (the retrace lasts only 64 us). A wait cut short (Wake) gives
    // the value as it is.
    const TimeNs change = NextStatusChange(m.now_ns);
    m.WaitUntil(change);
    ac.last_status = InputStatusAt(m.now_ns >= change ? change : m.now_ns);
  } else {
    ac.last_status = InputStatusAt(m.now_ns);
  }
  return ac.last_status;
}

}  // namespace

void AttributeController::Attach(PortBus& bus) {
  bus.Map(0x3C0, &ReadAttributeIndex, &WriteAttribute);
  bus.Map(0x3C1, &ReadAttributeData, nullptr);
  bus.Map(0x3DA, &ReadInputStatus, nullptr);
}

void AttributeController::SetForMode(uint8_t mode) {
  static constexpr uint8_t kTextPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (uint8_t i = 0; i < 16; ++i) registers[i] = mode == 0x13 ? i : kTextPalette[i];
  registers[0x10] = mode == 0x13 ? 0x41 : 0x0C;
  registers[0x11] = 0;
  registers[0x12] = 0x0F;
  registers[0x13] = mode == 0x13 ? 0x00 : 0x08;
  registers[0x14] = 0;
  index = 0x20;
  expect_data = false;
}

}  // namespace machine
