// The hand-over of displayed refreshes from the machine thread to the window's thread: one slot
// under a mutex, holding the newest refresh. A refresh equal to the one before (FrameCopy's test)
// does not count as new, so a still picture costs the window nothing; a new one rings `on_new`
// (once until taken).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "hosts/common/FrameCopy.h"
#include "machine/Machine.h"

namespace hosts {

class FrameSlot final : public machine::DisplaySink {
 public:
  explicit FrameSlot(std::function<void()> on_new) : on_new_(std::move(on_new)) {}

  void OnRefresh(const machine::Refresh& refresh) override;  // machine thread
  // Window thread: copies the newest picture into `out` when it is newer than out.version.
  bool TakeIfNewer(FrameCopy& out);
  // Window thread: when the newest picture was made (0 before the first).
  machine::TimeNs NewestTime();

 private:
  std::mutex mutex_;
  FrameCopy latest_;
  std::atomic<bool> rung_{false};
  std::function<void()> on_new_;
};

}  // namespace hosts
