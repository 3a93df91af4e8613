// The refresh slot.
#include "hosts/window/FrameSlot.h"

namespace hosts {

// Passes the newest changed refresh between threads, calling on_new_ outside the lock so that it
// holds up no taker.
void FrameSlot::OnRefresh(const machine::Refresh& refresh) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!latest_.TakeIfChanged(refresh)) return;
  }
  if (!rung_.exchange(true) && on_new_) on_new_();
}

bool FrameSlot::TakeIfNewer(FrameCopy& out) {
  // Cleared before the copy, so a refresh arriving later rings again.
  rung_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (latest_.version == out.version) return false;
  out = latest_;
  return true;
}

machine::TimeNs FrameSlot::NewestTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_.time_ns;
}

}  // namespace hosts
