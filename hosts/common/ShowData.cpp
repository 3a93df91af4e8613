// The end of a show left alone.
#include "hosts/common/ShowData.h"

#include <algorithm>

namespace hosts {

// Dates the show's end from the second song's opening, and queues the Esc that ends it.
std::optional<machine::TimeNs> FinaleHeldAt(const machine::Machine& m, machine::TimeNs now) {
  const std::optional<machine::TimeNs> opened = m.FileOpenedAt(kSecondSongName);
  if (!opened) return std::nullopt;
  // Opened at 5 s gives 15 s, or 20 s when `now` is 20 s.
  return std::max(*opened + kFinaleHoldNs, now);
}

void PressEsc(machine::Machine& m, machine::TimeNs at) {
  m.ScheduleKey(at, 0x01);
  m.ScheduleKey(at + kKeyHoldNs, 0x81);
}

}  // namespace hosts
