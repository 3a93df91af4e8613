// The survey run: the show from power-on on the virtual clock, nobody pressing a key, watched
// refresh by refresh for the program's Scene and for the second module's opening; it stops once
// the finale has played its hold.
#include "hosts/window/ShowMap.h"

#include "control/DemoSequence.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/common/ShowData.h"
#include "hosts/posix/StopSignals.h"

namespace hosts {
namespace {

constexpr int kSurveyAbort = 77;
// A show that never gets to its end (a song that loops for ever) is given up past this much show
// time, as long as a headless run is allowed by default; the bar then has no marks. Show time,
// not the host's, so the map is the same on any machine.
constexpr machine::TimeNs kMostShowNs = 1200'000'000'000ull;

class Survey final : public machine::DisplaySink, public machine::TextSink {
 public:
  Survey(machine::Machine& m, ShowMap& map) : m_(m), map_(map) {}

  void OnRefresh(const machine::Refresh& refresh) override {
    const volatile uint8_t* scene_byte = m_.Symbol("Scene");
    const int scene = scene_byte != nullptr ? *scene_byte : 0;
    if (scene >= 1 && scene <= kSceneCount && map_.scene_start[scene - 1] == 0 &&
        (scene == 1 || refresh.time_ns > 0)) {
      map_.scene_start[scene - 1] = scene == 1 ? 0 : refresh.time_ns;
    }
    if (end_ns_ == 0) {
      if (const std::optional<machine::TimeNs> held = FinaleHeldAt(m_)) end_ns_ = *held;
    }
    // A stop request (Ctrl-C while the window starts) is the window's to act on: the survey goes.
    if (refresh.time_ns > kMostShowNs || StopRequests() > 0) {
      m_.Abort(kSurveyAbort);
      return;
    }
    if (end_ns_ != 0 && refresh.time_ns >= end_ns_) {
      map_.end_ns = refresh.time_ns;
      map_.known = true;
      m_.Abort(kSurveyAbort);
    }
  }
  void Write(const char*, size_t) override {}  // the closing text is not the survey's

 private:
  machine::Machine& m_;
  ShowMap& map_;
  machine::TimeNs end_ns_ = 0;
};

}  // namespace

ShowMap SurveyShow(machine::MachineConfig config) {
  ShowMap map;
  config.clock = machine::ClockKind::kVirtual;
  config.sound_card.reset();          // the silent driver: no mixing, the scenes a little apart
  config.pacing = machine::Pacing{};  // as fast as the virtual clock goes, whatever --pace says
  machine::Machine m(config);
  Survey survey(m, map);
  m.SetDisplaySink(&survey);
  m.SetConsoleSink(&survey);
  m.Run(&LoadProgram, &DemoMain);
  if (!map.known) map = ShowMap{};
  return map;
}

}  // namespace hosts
