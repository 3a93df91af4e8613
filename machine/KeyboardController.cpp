// The keyboard controller's ports and byte sequencing (see KeyboardController.h for the map).
#include "machine/KeyboardController.h"

#include <algorithm>

#include "machine/Impl.h"

namespace machine {
namespace {

uint8_t ReadData(Machine::Impl& m, uint16_t) {
  // An unread byte holds back the queue: NextTime gives kNever until full is cleared here.
  m.keyboard.full = false;
  return m.keyboard.data;
}

uint8_t ReadStatus(Machine::Impl& m, uint16_t) { return m.keyboard.full ? 0x01 : 0x00; }

}  // namespace

void KeyboardController::Attach(PortBus& bus) {
  bus.Map(0x60, &ReadData, nullptr);
  bus.Map(0x64, &ReadStatus, nullptr);
}

void KeyboardController::Schedule(TimeNs at_ns, uint8_t byte) {
  // Finds the first key strictly later than at_ns: with keys at 10, 20 and 30, a new 20 goes in
  // just before the 30.
  const auto after = std::upper_bound(queue.begin(), queue.end(), at_ns,
                                      [](TimeNs t, const Key& key) { return t < key.at_ns; });
  queue.insert(after, Key{at_ns, byte});
}

// The queue must hold a key, as it does whenever NextTime gives a time.
void KeyboardController::Latch(InterruptController& pic) {
  data = queue.front().byte;
  queue.pop_front();
  full = true;
  pic.Raise(1);
}

}  // namespace machine
