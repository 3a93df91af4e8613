// The survey run: the show from power-on on the virtual clock, nobody pressing a key, watched
// refresh by refresh for the program's Scene and for the second module's opening; it stops once
// the finale has played its hold.
#include "hosts/common/ShowMap.h"

#include "hosts/common/ShowData.h"

namespace hosts {
namespace {

constexpr int kSurveyAbort = 77;
// A show that never gets to its end (a song that loops for ever) is given up past this much show
// time, as long as a headless run is allowed by default; the bar then has no marks. Show time,
// not the host's, so the map is the same on any machine.
constexpr machine::TimeNs kMostShowNs = 1200'000'000'000ull;

class Survey final : public machine::DisplaySink, public machine::TextSink {
 public:
  Survey(machine::Machine& m, ShowMap& map, bool (*give_up)())
      : m_(m), map_(map), give_up_(give_up) {}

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
    // A stop request (Ctrl-C while the window starts) is the host's to act on: the survey goes.
    if (refresh.time_ns > kMostShowNs || (give_up_ != nullptr && give_up_())) {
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
  bool (*give_up_)();
  machine::TimeNs end_ns_ = 0;
};

}  // namespace

ShowMap SurveyShow(machine::MachineConfig config, void (*load)(), void (*entry)(),
                   bool (*give_up)()) {
  ShowMap map;
  config.clock = machine::ClockKind::kVirtual;
  // The run's own driver, so that the scenes fall where they will be seen (the card's ticks are a
  // little shorter than the silent driver's); nobody listens, so its music is not mixed.
  if (config.sound_card)
    config.sound_card->quiet_until_ms = machine::SoundCardConfig::kNeverListened;
  config.pacing = machine::Pacing{};  // as fast as the virtual clock goes, whatever --pace says
  machine::Machine m(config);
  Survey survey(m, map, give_up);
  m.SetDisplaySink(&survey);
  m.SetConsoleSink(&survey);
  m.Run(load, entry);
  if (!map.known) map = ShowMap{};
  return map;
}

machine::TimeNs QuietMoment(const When& target, const ShowMap& map) {
  switch (target.kind) {
    case When::Kind::kTime:
      return target.time_ns;
    case When::Kind::kScene:
      return target.scene >= 1 && target.scene <= kSceneCount ? map.scene_start[target.scene - 1]
                                                              : 0;
    case When::Kind::kPosition:
      return 0;
  }
  return 0;
}

}  // namespace hosts
