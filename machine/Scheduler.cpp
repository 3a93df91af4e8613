// Safe points, the event scheduler and the waits: the one path by which machine time moves, on
// both clocks. The virtual clock jumps from event to event; the real clock sleeps on a condition
// variable until the next event or a host wake-up (PostKey, Wake, Abort) and then takes every
// event that fell due in time order.
#include <algorithm>

#include "machine/Impl.h"

namespace machine {

int64_t HostSteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TimeNs Machine::Impl::HostNow() const {
  // The pause flag first: Resume moves the offset on before it clears the flag.
  const bool is_paused = paused.load(std::memory_order_acquire);
  const int64_t host_ns = is_paused ? paused_at_host_ns.load() : HostSteadyNs();
  const int64_t t = host_ns - host_offset_ns.load(std::memory_order_acquire);
  return t > 0 ? static_cast<TimeNs>(t) : 0;
}

void Machine::Impl::AnchorHostClock() {
  host_offset_ns.store(HostSteadyNs() - static_cast<int64_t>(now_ns), std::memory_order_release);
}

void Machine::Impl::HoldWhilePaused() {
  std::unique_lock lock(mutex);
  if (!paused.load()) return;
  holding = true;
  host_event.wait(lock,
                  [this] { return !paused.load() || abort_requested.load() || steps_asked > 0; });
  holding = false;
  if (!paused.load() || abort_requested.load()) return;
  // A step: on to the next refresh handed over.
  --steps_asked;
  stepping = true;
  step_refresh = refresh_index;
}

void Machine::Impl::EndStep() {
  stepping = false;
  std::lock_guard lock(mutex);
  // Machine time is now_ns from here on, held there while the pause lasts.
  const int64_t host_ns = paused.load() ? paused_at_host_ns.load() : HostSteadyNs();
  host_offset_ns.store(host_ns - static_cast<int64_t>(now_ns), std::memory_order_release);
}

void Machine::Pause() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    if (m.paused.load()) return;
    m.paused_at_host_ns.store(HostSteadyNs());
    m.paused.store(true, std::memory_order_release);
  }
  m.host_event.notify_all();
}

void Machine::StepRefresh() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    ++m.steps_asked;
  }
  m.host_event.notify_all();
}

void Machine::Resume() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    if (!m.paused.load()) return;
    m.host_offset_ns.fetch_add(HostSteadyNs() - m.paused_at_host_ns.load(),
                               std::memory_order_acq_rel);
    m.paused.store(false, std::memory_order_release);
    m.steps_asked = 0;
  }
  m.host_event.notify_all();
}

bool Machine::Holding() const { return impl_->holding.load(); }

void Machine::StartRealClock(const Pacing& pacing) {
  Impl& m = *impl_;
  if (m.config.clock == ClockKind::kReal) return;
  if (pacing.mode == PaceMode::kFixed && pacing.fps == 0) {
    Fatal("fixed frame pacing needs a frame rate above 0");
  }
  m.config.clock = ClockKind::kReal;
  m.config.pacing = pacing;
  m.AnchorHostClock();
}

void Machine::Impl::CheckAbort() {
  if (abort_requested.load(std::memory_order_acquire)) Exit(abort_code.load());
}

void Machine::Impl::SafePointSlow() {
  CheckAbort();
  if (has_posted.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex);
    for (uint8_t byte : posted_keys) keyboard.Schedule(now_ns, byte);
    posted_keys.clear();
    has_posted.store(false, std::memory_order_release);
  }
  if (config.clock == ClockKind::kReal && !stepping && paused.load(std::memory_order_acquire)) {
    HoldWhilePaused();
    CheckAbort();
  }
  if (OnHostTime()) {
    RunUntil(std::max(now_ns, HostNow()));
  } else {
    TakeDue();
  }
}

namespace {

// What a display or a frame sink is shown: the picture as it stands, numbered `index`, at
// `time_ns`.
Refresh Picture(Machine::Impl& m, uint64_t index, TimeNs time_ns) {
  Refresh picture;
  picture.index = index;
  picture.time_ns = time_ns;
  picture.mode = m.video_mode;
  picture.screen = m.memory.data() + kScreenAddress;
  picture.text = m.memory.data() + kTextAddress;
  picture.dac = m.dac.colours.data();
  picture.border = m.attribute.Border();
  return picture;
}

}  // namespace

void Machine::Impl::RunUntil(TimeNs until_ns) {
  for (;;) {
    CheckAbort();
    DispatchInterrupts();
    // A pause asked for (by a sink, say), or a step's end, stops the events here; the next safe
    // point holds.
    if (OnHostTime() && paused.load(std::memory_order_acquire)) return;
    if (NextEventTime() > until_ns) break;
    now_ns = std::max(now_ns, NextEventTime());
    // Everything due at this instant, in a fixed order; the interrupts they raise are taken by
    // priority at the top of the loop.
    if (timer.next_ns <= now_ns) {
      pic.Raise(0);
      timer.Fire();
    }
    if (keyboard.NextTime(pic) <= now_ns) keyboard.Latch(pic);
    if (card && card->NextTime() <= now_ns) card->Advance(*this);
    if (refresh_next_ns <= now_ns) {
      // A late real clock shows only the last of several refreshes that fell due together.
      const bool overtaken = OnHostTime() && RefreshTime(refresh_index + 1) <= until_ns;
      if (display != nullptr && !overtaken) {
        display->OnRefresh(Picture(*this, refresh_index, refresh_next_ns));
      }
      ++refresh_index;
      refresh_next_ns = RefreshTime(refresh_index);
      if (stepping && refresh_index > step_refresh) EndStep();
    }
  }
  now_ns = std::max(now_ns, until_ns);
}

namespace {

// Real clock: sleeps until machine time `until_ns` or until a host thread hands something in.
void SleepUntil(Machine::Impl& m, TimeNs until_ns) {
  std::unique_lock lock(m.mutex);
  const auto woken = [&m] {
    return m.wake.load() || m.abort_requested.load() || m.has_posted.load();
  };
  constexpr TimeNs kLongest = 3600ull * 1000000000ull;
  if (until_ns == kNever || until_ns - std::min(until_ns, m.now_ns) > kLongest) {
    m.host_event.wait_for(lock, std::chrono::nanoseconds(kLongest), woken);
  } else {
    const std::chrono::steady_clock::time_point deadline(
        std::chrono::nanoseconds(m.host_offset_ns.load() + static_cast<int64_t>(until_ns)));
    m.host_event.wait_until(lock, deadline, woken);
  }
}

// Towards machine time `next`: the virtual clock (and a step) runs the events up to it, the real
// clock sleeps until then or until a host thread hands something in.
void MoveTowards(Machine::Impl& m, TimeNs next) {
  if (!m.OnHostTime()) {
    m.RunUntil(next);
  } else {
    SleepUntil(m, next);
  }
}

}  // namespace

void Machine::Impl::WaitUntil(TimeNs deadline_ns) {
  for (;;) {
    SafePoint();
    if (now_ns >= deadline_ns) return;
    if (wake.exchange(false)) return;
    MoveTowards(*this, std::min(deadline_ns, NextEventTime()));
  }
}

void Machine::Impl::Halt() {
  if (in_handler) Fatal("Halt inside an interrupt handler would never return");
  interrupt_flag = true;
  const uint64_t before = interrupts_taken;
  for (;;) {
    SafePoint();
    if (interrupts_taken != before) return;
    if (wake.exchange(false)) return;
    MoveTowards(*this, NextEventTime());
  }
}

void Machine::Impl::PaceFrame() {
  SafePoint();
  if (frames != nullptr) {
    frames->OnRefresh(Picture(*this, frames_drawn, now_ns));
  }
  const uint64_t frame = frames_drawn++;
  // A step moves time only while the program waits: unpaced frames wait for the refresh.
  const PaceMode mode =
      stepping && config.pacing.mode == PaceMode::kNone ? PaceMode::kVsync : config.pacing.mode;
  switch (mode) {
    case PaceMode::kVsync:
      WaitUntil(RefreshTime(RefreshIndexAt(now_ns) + 1));
      break;
    case PaceMode::kFixed: {
      const TimeNs target = pace_base_ns + ScaledTime(pace_frames + 1, 1, config.pacing.fps);
      if (now_ns > target) {  // late: the next frame is timed from now
        pace_base_ns = now_ns;
        pace_frames = 0;
      } else {
        ++pace_frames;
        WaitUntil(target);
      }
      break;
    }
    case PaceMode::kHost:
      WaitUntil(std::max(now_ns, config.frame_end(frame, now_ns)));
      break;
    case PaceMode::kNone:
      break;
  }
}

}  // namespace machine
