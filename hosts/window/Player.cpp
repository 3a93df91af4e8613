// The runs of the show: the run-up to the starting point on the virtual clock, the change to the
// real clock with the sound, and the replacement of one run by the next.
#include "hosts/window/Player.h"

#include <pthread.h>

#include <utility>

#include "control/DemoSequence.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/common/RunUpWatch.h"
#include "hosts/common/ShowData.h"

namespace hosts {
namespace {

// After the program's end, long enough for a refresh of the closing text to be handed over.
constexpr machine::TimeNs kLingerNs = machine::RefreshTime(2);

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The machine thread's display sink: looks for the starting point during the run-up, then makes
// the change to the real clock and hands every refresh to the slot.
class Player::RunUp final : public machine::DisplaySink {
 public:
  RunUp(Player& player, machine::Machine& m, const When& target)
      : player_(player), machine_(m), watch_(target), power_on_keyboard_(m.CurrentHandler(1)) {}

  void OnRefresh(const machine::Refresh& refresh) override {
    const volatile uint8_t* scene_byte = machine_.Symbol("Scene");
    const int scene = scene_byte != nullptr ? *scene_byte : 0;
    if (!player_.shown_.load()) {
      // A key (or a close request) ends the run-up here, once the program takes keys (the
      // power-on handler would drop them).
      const bool asked =
          player_.go_live_.load() && machine_.CurrentHandler(1) != power_on_keyboard_;
      if (!asked && !watch_.Reached(refresh.time_ns, machine_.Symbol("SongPosition"), scene_byte)) {
        return;
      }
      player_.gave_up_ = !asked && watch_.GaveUp();
      GoLive(refresh.time_ns);
    }
    if (machine_.CurrentHandler(1) != power_on_keyboard_) TakeEarlyKeys();
    player_.scene_ = scene;
    player_.time_ns_ = refresh.time_ns;
    if (player_.finale_end_ns_.load() == 0) {
      if (const std::optional<machine::TimeNs> at = FinaleHeldAt(machine_)) {
        player_.finale_end_ns_ = *at;
      }
    }
    player_.slot_.OnRefresh(refresh);
  }

 private:
  void GoLive(machine::TimeNs time_ns) {
    if (player_.audio_ != nullptr) {
      player_.audio_->feed().BeginStream(time_ns);
      machine_.SetAudioSink(player_.audio_);
    }
    machine_.StartRealClock(player_.options_.pacing);
    player_.run_up_s_ = SecondsSince(start_);
    player_.live_at_ns_ = machine::HostSteadyNs();
    uint32_t steps = 0;
    {
      // The keys that came meanwhile wait for TakeEarlyKeys (PostKey looks at shown_ under the
      // same lock, and Step too).
      std::lock_guard<std::mutex> lock(player_.early_keys_mutex_);
      // Shown first, then the pause looked at: a pause asked for meanwhile sees the one or this
      // sees the other.
      player_.shown_ = true;
      steps = std::exchange(player_.early_steps_, 0);
    }
    if (player_.paused_) {
      // The machine takes the steps once this pause holds.
      for (uint32_t k = 0; k < steps; ++k) machine_.StepRefresh();
      machine_.Pause();
    }
  }

  // Once the program takes keys: the ones that waited go first, in order; later ones come
  // straight through (PostKey looks under the same lock).
  void TakeEarlyKeys() {
    std::lock_guard<std::mutex> lock(player_.early_keys_mutex_);
    if (player_.keyboard_ready_) return;
    player_.keyboard_ready_ = true;
    for (uint8_t key : player_.early_keys_) machine_.PostKey(key);
    player_.early_keys_.clear();
  }

  Player& player_;
  machine::Machine& machine_;
  RunUpWatch watch_;
  const InterruptHandler power_on_keyboard_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Player::Player(const Options& options, const machine::MachineConfig& config, AudioOut* audio,
               std::function<void()> wake_refresh, std::function<void(uint32_t)> wake_done)
    : options_(options),
      config_(config),
      audio_(audio),
      wake_done_(std::move(wake_done)),
      slot_(std::move(wake_refresh)) {
  config_.clock = machine::ClockKind::kVirtual;
  // The virtual clock moves only when the program waits: the run-up waits for each refresh.
  if (config_.pacing.mode == machine::PaceMode::kNone) config_.pacing = {};
}

Player::~Player() { Stop(); }

void Player::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  machine_->Abort(kStoppedExit);
  thread_.join();
  run_up_.reset();
  machine_.reset();
}

// The machine time before which a run to `target` is heard by nobody; 0 when unknown. A song
// position is reached at a time only the run finds out.
void Player::Start(const When& target) {
  Stop();
  ++run_;
  target_ = target;
  stopping_ = false;
  shown_ = false;
  gave_up_ = false;
  finale_end_ns_ = 0;
  done_ = false;
  go_live_ = false;
  {
    std::lock_guard<std::mutex> lock(early_keys_mutex_);
    early_keys_.clear();
    keyboard_ready_ = false;
    early_steps_ = 0;
  }
  exit_code_ = 0;
  // What the last run left in the ring is not played while this one runs up.
  if (audio_ != nullptr) audio_->feed().BeginStream();
  machine::MachineConfig config = config_;
  if (config.sound_card.has_value()) {
    config.sound_card->quiet_until_ms =
        static_cast<uint32_t>(QuietMoment(target, map_) / 1'000'000);
  }
  machine_ = std::make_unique<machine::Machine>(config);
  run_up_ = std::make_unique<RunUp>(*this, *machine_, target);
  machine_->SetDisplaySink(run_up_.get());
  machine_->SetConsoleSink(&console_);
  thread_ = std::thread([this, run = run_, m = machine_.get()] {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "machine");  // named for top and /proc
#endif
    const int code = m->Run(&LoadProgram, &DemoMain);
    if (!stopping_) m->Linger(kLingerNs);  // the refresh that shows the closing text
    exit_code_ = code;
    done_ = true;
    wake_done_(run);
  });
}

void Player::PostKey(uint8_t scan_code) {
  if (done_ || !machine_) return;
  {
    // Held under the lock that going live takes: a key comes before the ones it posts, or after.
    std::lock_guard<std::mutex> lock(early_keys_mutex_);
    if (!shown_ || !keyboard_ready_) {
      early_keys_.push_back(scan_code);
      if (!shown_) go_live_ = true;
      return;
    }
  }
  machine_->PostKey(scan_code);
}

void Player::Wake() {
  if (shown_ && !done_) machine_->Wake();
}

void Player::Abort(int exit_code) {
  if (machine_ && !done_) machine_->Abort(exit_code);
}

void Player::Step() {
  if (!paused_ || done_ || !machine_) return;
  {
    std::lock_guard<std::mutex> lock(early_keys_mutex_);
    if (!shown_) {
      ++early_steps_;
      return;
    }
  }
  // Taken once the pause holds, also when the run went live just now and its pause is still to
  // be asked for.
  machine_->StepRefresh();
}

void Player::SetPaused(bool paused) {
  paused_ = paused;
  if (audio_ != nullptr) audio_->feed().SetPaused(paused);
  if (!machine_ || !shown_) return;  // a run-up takes it up when it goes live
  if (paused) {
    machine_->Pause();
  } else {
    machine_->Resume();
  }
}

}  // namespace hosts
