// The refresh slot.
#include "hosts/window/FrameSlot.h"

#include <cstring>

namespace hosts {

void FrameSlot::OnRefresh(const machine::Refresh& refresh) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    FrameCopy& f = latest_;
    const bool graphics = refresh.mode == 0x13;
    const bool same = f.version != 0 && f.mode == refresh.mode && f.border == refresh.border &&
                      std::memcmp(f.dac.data(), refresh.dac, 768) == 0 &&
                      (graphics ? std::memcmp(f.screen.data(), refresh.screen, 64000) == 0
                                : std::memcmp(f.text.data(), refresh.text, 4000) == 0);
    if (same) return;
    f.mode = refresh.mode;
    f.border = refresh.border;
    std::memcpy(f.dac.data(), refresh.dac, 768);
    if (graphics) {
      std::memcpy(f.screen.data(), refresh.screen, 64000);
    } else {
      std::memcpy(f.text.data(), refresh.text, 4000);
    }
    ++f.version;
  }
  if (!rung_.exchange(true) && on_new_) on_new_();
}

bool FrameSlot::TakeIfNewer(FrameCopy& out) {
  rung_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (latest_.version == out.version) return false;
  out = latest_;
  return true;
}

}  // namespace hosts
