// The copy of a refresh and its change test.
#include "hosts/common/FrameCopy.h"

#include <cstring>

namespace hosts {

// Compares the refresh with the copy first and, only on a difference, overwrites the copy and
// raises `version`, so a reader can spot a new picture by that number alone.
bool FrameCopy::TakeIfChanged(const machine::Refresh& refresh) {
  const bool graphics = refresh.mode == 0x13;
  // Version 0 means nothing taken yet, so a blank first refresh still counts as new.
  const bool same = version != 0 && mode == refresh.mode && border == refresh.border &&
                    std::memcmp(dac.data(), refresh.dac, dac.size()) == 0 &&
                    (graphics ? std::memcmp(screen.data(), refresh.screen, screen.size()) == 0
                              : std::memcmp(text.data(), refresh.text, text.size()) == 0);
  if (same) return false;
  time_ns = refresh.time_ns;
  mode = refresh.mode;
  border = refresh.border;
  std::memcpy(dac.data(), refresh.dac, dac.size());
  if (graphics) {
    std::memcpy(screen.data(), refresh.screen, screen.size());
  } else {
    std::memcpy(text.data(), refresh.text, text.size());
  }
  ++version;
  return true;
}

}  // namespace hosts
