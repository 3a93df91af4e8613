// The show in the page's worker. The machine runs on the virtual clock, so every run gives the
// frames and the sound of the headless recorder; the page's sound decides how far it may run: the
// script allows a number of frames of the stream (what has been played plus a lead), and at each
// refresh past that the run waits (Asyncify) for the script to allow more. Each refresh whose
// picture changed and every frame of sound are handed to the script as they come; keys come in as
// set-1 bytes. A run may start at a moment of the show, named as the window's --start-at names it
// (seconds, order:row, scene:N): it runs there from power-on unseen and unheard, as the window's
// run-up does, and its stream begins at that refresh's sample.
//
// The script's side (the worker, or a test in node) is the Module object: onPicture, onAudio,
// onConsole, onTrace and waitGate, which resolves when the gate may have moved.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "control/DemoSequence.h"
#include "hosts/common/FrameCopy.h"
#include "hosts/common/HostKeys.h"
#include "hosts/common/Presenting.h"
#include "hosts/common/RecordFormat.h"
#include "hosts/common/RunUpWatch.h"
#include "hosts/common/ShowData.h"
#include "hosts/common/ShowMap.h"
#include "hosts/common/When.h"
#include "hosts/web/Picture.h"
#include "machine/Machine.h"
#include "platform/MixSettings.h"

EM_JS(void, HandPicture,
      (double index, double frame, double time_ms, int scene, int width, int height,
       const uint32_t* rgba, uint32_t border),
      { Module.onPicture(index, frame, time_ms, scene, width, height, rgba, border); });
EM_JS(void, HandAudio, (double first_frame, const int16_t* frames, uint32_t count),
      { Module.onAudio(first_frame, frames, count); });
EM_JS(void, HandConsole, (const char* bytes, size_t size), { Module.onConsole(bytes, size); });
EM_JS(void, HandTrace, (const char* line), { Module.onTrace(UTF8ToString(line)); });
EM_ASYNC_JS(void, WaitForGate, (), { await Module.waitGate(); });

namespace web {
namespace {

using hosts::SampleAt;
using machine::TimeNs;

constexpr TimeNs kSecondNs = 1'000'000'000ull;
// Silence is put into the stream only this far behind a refresh: the card hands its frames over
// at least every 10 ms, so by then any it played there have come.
constexpr uint64_t kHoldFrames = machine::kAudioRate / 50;
// The machine stays on after the program this long, so the closing text is shown.
constexpr TimeNs kLingerNs = kSecondNs / 2;
using hosts::kStoppedExit;
constexpr int kLoopExit = 254;  // ?loop: the finale has played its hold, the show starts again

// quorvint_run's flags.
enum : int {
  kTrace = 1,          // a trace line per refresh of the program's run (onTrace)
  kEndAsHeadless = 2,  // press Esc as the headless recorder does when left alone
  kNoPictures = 4,     // hand no pictures (a test that reads the trace and the sound only)
  kLoop = 8,           // end the run with kLoopExit when the finale has played as long as the
                       // headless recorder holds it (the page starts the show again)
};

// The stream's frames a run may go to, from the stream's start.
double g_allowed_frames = 0;
// Where the next run is shown from.
hosts::When g_start_at;
// A refresh handed over whether or not its picture changed (for tests), or -1.
double g_marked_refresh = -1;

class Show final : public machine::DisplaySink,
                   public machine::AudioSink,
                   public machine::TextSink {
 public:
  Show(machine::Machine& m, const hosts::When& start_at, int flags)
      : m_(m), watch_(start_at), flags_(flags) {
    std::vector<uint8_t> bytes(kTextCellsBytes + 1);
    if (std::FILE* file = std::fopen("/web/text-cells.bin", "rb")) {
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      std::fclose(file);
    }
    if (!ReadTextCells(bytes, cells_))
      std::fputs("quorvint: no text cells: text is blank\n", stderr);
  }

  void OnRefresh(const machine::Refresh& refresh) override {
    if (stopping) return;
    if ((flags_ & kEndAsHeadless) && !end_key_) {
      // As the headless recorder ends a show by itself.
      if (const std::optional<TimeNs> at = hosts::FinaleHeldAt(m_, refresh.time_ns)) {
        end_key_ = true;
        hosts::PressEsc(m_, *at);
      }
    }
    if ((flags_ & kTrace) && running_program) {
      hosts::RefreshFacts facts = hosts::FactsOf(refresh, hosts::SymbolsOf(m_));
      hosts::AddHashes(facts, refresh.mode == 0x13 ? refresh.screen : refresh.text, refresh.dac);
      const std::string line = hosts::TraceLine(facts);
      HandTrace(line.c_str());
    }
    const volatile uint8_t* scene_byte = m_.Symbol("Scene");
    const int scene = scene_byte != nullptr ? *scene_byte : 0;
    const uint64_t sample = SampleAt(refresh.time_ns);
    if (sample >= kHoldFrames) PadTo(sample - kHoldFrames);
    if (!shown_ && Reached(refresh)) {
      shown_ = true;
      base_ = sample;
    }
    HandSound();
    if (!shown_) return;
    if ((flags_ & kLoop) && !looping) {
      if (const std::optional<TimeNs> held = hosts::FinaleHeldAt(m_);
          held && refresh.time_ns >= *held) {
        looping = true;
        m_.Abort(kLoopExit);
        return;
      }
    }
    const bool marked = static_cast<double>(refresh.index) == g_marked_refresh;
    if (!(flags_ & kNoPictures) && (Changed(refresh) || marked)) {
      DrawRefresh(refresh, cells_, picture_);
      HandPicture(static_cast<double>(refresh.index), static_cast<double>(sample - base_),
                  static_cast<double>(refresh.time_ns) / 1e6, scene, picture_.width,
                  picture_.height, picture_.rgba.data(), picture_.border_rgb);
    }
    while (!stopping && static_cast<double>(sample - base_) > g_allowed_frames) WaitForGate();
  }

  void OnAudio(TimeNs time_ns, const int16_t* frames, uint32_t frame_count) override {
    // As the recorder writes its sound.
    Pad(hosts::SilenceBefore(time_ns, end_));
    pending_.insert(pending_.end(), frames, frames + 2 * size_t{frame_count});
    end_ += frame_count;
  }

  void Write(const char* bytes, size_t size) override { HandConsole(bytes, size); }

  // After the run: the rest of the sound, and silence up to the last refresh.
  void Finish() {
    Pad(hosts::SilenceBefore(m_.Now(), end_));
    HandSound();
  }

  // The stream's frame of the first refresh after stream frame `heard`, and that refresh; false
  // before the stream begins.
  bool RefreshAfter(uint64_t heard, uint64_t& frame, uint64_t& index) const {
    if (!shown_) return false;
    const uint64_t sample = base_ + heard;
    // From the refresh at or before the sample, by its time.
    index = sample * machine::kRefreshDen / (uint64_t{machine::kAudioRate} * machine::kRefreshNum);
    index = index > 0 ? index - 1 : 0;
    while (SampleAt(machine::RefreshTime(index)) <= sample) ++index;
    frame = SampleAt(machine::RefreshTime(index)) - base_;
    return true;
  }

  bool stopping = false;
  bool looping = false;  // ended by kLoop
  bool running_program = true;

 private:
  void Pad(uint64_t frames) {
    pending_.insert(pending_.end(), 2 * frames, int16_t{0});
    end_ += frames;
  }
  void PadTo(uint64_t sample) {
    if (sample > end_) Pad(sample - end_);
  }

  // As the window's run-up decides it: the first refresh of the scene asked for, or of the time
  // or song position; a point never reached gives up (the show goes on from there).
  bool Reached(const machine::Refresh& refresh) {
    return watch_.Reached(refresh.time_ns, m_.Symbol("SongPosition"), m_.Symbol("Scene"));
  }

  // Drops the frames before the stream's start (all of them during the run-up: the stream starts
  // at a refresh, and the last refresh's sample is at most kHoldFrames on from the frames kept)
  // and hands the rest over once the stream began.
  void HandSound() {
    const uint64_t first = end_ - pending_.size() / 2;
    const uint64_t keep_from = shown_ ? base_ : end_ - std::min(end_, 2 * kHoldFrames);
    // In the run-up the frames go a second at a time, not a refresh's worth, each time moving
    // the few that are kept.
    if (keep_from > first && (shown_ || keep_from - first >= machine::kAudioRate)) {
      const uint64_t dropped = std::min(keep_from, end_) - first;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(2 * dropped));
    }
    if (!shown_ || pending_.empty()) return;
    const uint64_t frames = pending_.size() / 2;
    HandAudio(static_cast<double>(end_ - frames - base_), pending_.data(),
              static_cast<uint32_t>(frames));
    pending_.clear();
  }

  bool Changed(const machine::Refresh& refresh) { return last_->TakeIfChanged(refresh); }

  machine::Machine& m_;
  hosts::RunUpWatch watch_;
  const int flags_;
  TextCells cells_;
  Picture picture_;
  bool end_key_ = false;
  bool shown_ = false;
  uint64_t base_ = 0;             // the stream's first sample, of the whole show's sound
  uint64_t end_ = 0;              // the show's sound is known up to this sample
  std::vector<int16_t> pending_;  // its last frames, not yet handed over
  // The picture last handed over (on the heap: the run's stack is small).
  std::unique_ptr<hosts::FrameCopy> last_ = std::make_unique<hosts::FrameCopy>();
};

// The machine every run of the page's show is: the window's with no options given, so the maps
// file the build writes beside the data has the page's map too.
machine::MachineConfig PageMachine() {
  machine::MachineConfig config;
  config.data_dir = "/data";
  machine::SoundCardConfig card;
  for (int k = 0; k < kMixSettingCount; ++k) card.mixer[k] = static_cast<uint16_t>(DefaultMix()[k]);
  config.sound_card = card;
  return config;
}

Show* g_show = nullptr;
machine::Machine* g_machine = nullptr;
// The show map, once quorvint_show_map has surveyed it: a run-up to a scene then tells the card
// that nobody listens before it (a run-up to a time does so by itself).
hosts::ShowMap g_map;
// The page's keyboard as the show and the page share it.
hosts::HostKeyboard g_keyboard;

}  // namespace
}  // namespace web

// ---- What the script calls ------------------------------------------------------------------

// Where the next run is shown from, as --start-at takes it ("12.5", "2:30", "order:8:0",
// "scene:4"); false (and the start kept) when the text names no moment.
extern "C" EMSCRIPTEN_KEEPALIVE int quorvint_start_at(const char* text) {
  hosts::When when;
  if (!hosts::ParseWhen(text, when)) return 0;
  web::g_start_at = when;
  return 1;
}

// Runs the show from power-on with its files in /data (the text cells in /web), shown and heard
// from the starting point on; ends with the program (and a linger on its closing text, unless
// tracing), or with quorvint_stop. Gives the program's exit code (255 when stopped).
extern "C" EMSCRIPTEN_KEEPALIVE int quorvint_run(int flags) {
  machine::MachineConfig config = web::PageMachine();
  config.sound_card->quiet_until_ms =
      static_cast<uint32_t>(hosts::QuietMoment(web::g_start_at, web::g_map) / 1'000'000);
  machine::Machine m(config);
  web::g_keyboard.ForgetShowKeys();
  web::Show show(m, web::g_start_at, flags);
  m.SetDisplaySink(&show);
  m.SetAudioSink(&show);
  m.SetConsoleSink(&show);
  web::g_show = &show;
  web::g_machine = &m;
  int code = m.Run(&LoadProgram, &DemoMain);
  show.running_program = false;
  if (!show.stopping && !show.looping && !(flags & web::kTrace)) m.Linger(web::kLingerNs);
  if (show.stopping) code = web::kStoppedExit;
  if (show.looping && !show.stopping) code = web::kLoopExit;
  show.Finish();
  web::g_show = nullptr;
  web::g_machine = nullptr;
  return code;
}

// Where the scenes start and how long the show is, for the page's seek bar, as JSON in
// milliseconds of show time: {"known":true,"endMs":223456.7,"sceneMs":[0,15012.3,...],
// "kept":true} (a scene never reached at 0; known false, and no length, for a show that never
// ends; kept: found in the maps file beside the data, /data/show-maps, under the page's key,
// rather than surveyed by an unseen run). Only while no run is on.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quorvint_show_map() {
  static std::string json;
  if (web::g_machine != nullptr) return "{\"known\":false}";
  std::ifstream file(std::string("/data/") + hosts::kShowMapsFileName, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::optional<hosts::ShowMap> kept =
      hosts::FindShowMap(text.str(), hosts::ShowMapKey(web::PageMachine()));
  const hosts::ShowMap& map = web::g_map =
      kept ? *kept : hosts::SurveyShow(web::PageMachine(), &LoadProgram, &DemoMain);
  const auto ms = [](machine::TimeNs ns) { return std::to_string(static_cast<double>(ns) / 1e6); };
  json = std::string("{\"kept\":") + (kept ? "true" : "false") +
         ",\"known\":" + (map.known ? "true" : "false") + ",\"endMs\":" + ms(map.end_ns) +
         ",\"sceneMs\":[";
  for (size_t k = 0; k < map.scene_start.size(); ++k) {
    json += (k != 0 ? "," : "") + ms(map.scene_start[k]);
  }
  json += "]}";
  return json.c_str();
}

// The stream's frames a run may go to, from its start (a run starts with what was allowed last).
extern "C" EMSCRIPTEN_KEEPALIVE void quorvint_allow(double frames) {
  web::g_allowed_frames = frames;
}

extern "C" EMSCRIPTEN_KEEPALIVE void quorvint_key(int scan_code) {
  if (web::g_machine != nullptr) web::g_machine->PostKey(static_cast<uint8_t>(scan_code));
}

// The script calls these directly, not through ccall, which takes any call made while a run
// waits for its gate for one that waits itself.

// The name of host action `action` (a HostAction's number), or null past the last.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quorvint_action_name(int action) {
  if (action < 0 || action > static_cast<int>(hosts::kLastHostAction)) return nullptr;
  return hosts::HostActionName(static_cast<hosts::HostAction>(action));
}

// A key of the page, by its USB usage, pressed or let go with Ctrl and Alt as held: the show's
// keys go to the run as set-1 bytes. Gives the host action a host key's first press asks for (a
// HostAction's number), -1 for a fresh press the show takes (a paused page plays on), else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int quorvint_key_event(int usage, int pressed, int ctrl, int alt) {
  if (usage < 0 || usage > 0xFF) return 0;
  const hosts::HostKeyboard::Outcome out = web::g_keyboard.OnKey(
      static_cast<hosts::KeyUsage>(usage), pressed != 0, {ctrl != 0, alt != 0});
  for (uint8_t byte : out.bytes) quorvint_key(byte);
  if (out.plays_on) return -1;
  return static_cast<int>(out.action);
}

// The page lost the keyboard: the run sees every key it holds let go.
extern "C" EMSCRIPTEN_KEEPALIVE void quorvint_release_keys() {
  for (uint8_t byte : web::g_keyboard.ReleaseAll()) quorvint_key(byte);
}

// What host action `action` (a HostAction's number) decides in what the page shows, as JSON:
// {"action":"next-scene","scene":5,"paused":false,"volume":100,"muted":false,"message":"..."}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quorvint_decide(int action, int scene, int closing_text,
                                                            int paused, int sound, int muted,
                                                            int volume, int back_to,
                                                            int back_pending,
                                                            double back_shown_ago_ms) {
  hosts::HostView view;
  view.scene = scene;
  view.closing_text = closing_text != 0;
  view.paused = paused != 0;
  view.sound = sound != 0;
  view.muted = muted != 0;
  view.volume = volume;
  view.back_to = back_to;
  view.back_pending = back_pending != 0;
  view.back_shown_ago_ns = back_shown_ago_ms < 0 || back_shown_ago_ms > 1e9
                               ? hosts::kBackAgainNs
                               : static_cast<machine::TimeNs>(back_shown_ago_ms * 1e6);
  if (action < 0 || action > static_cast<int>(hosts::kLastHostAction)) action = 0;
  const hosts::HostDecision d =
      hosts::DecideHostAction(static_cast<hosts::HostAction>(action), view);
  // The messages hold no double quote or backslash; lines are split by \n.
  std::string message;
  for (char c : d.message) message += c == '\n' ? std::string("\\n") : std::string(1, c);
  static std::string json;
  json = std::string("{\"action\":\"") + hosts::HostActionName(d.action) +
         "\",\"scene\":" + std::to_string(d.scene) +
         ",\"paused\":" + (d.paused ? "true" : "false") +
         ",\"volume\":" + std::to_string(d.volume) + ",\"muted\":" + (d.muted ? "true" : "false") +
         ",\"message\":\"" + message + "\"}";
  return json.c_str();
}

// What the page presents as every host does, as JSON: the thin border in picture pixels, the
// messages' time in milliseconds.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quorvint_presenting() {
  static const std::string json =
      "{\"borderPixels\":" + std::to_string(hosts::kThinBorderPixels) + ",\"messageMs\":" +
      std::to_string((hosts::kMessageShowNs + hosts::kMessageFadeNs) / 1000000) + "}";
  return json.c_str();
}

// Ends the run at its next safe point, or its linger at once (the script then resolves the gate's
// wait).
extern "C" EMSCRIPTEN_KEEPALIVE void quorvint_stop() {
  if (web::g_show == nullptr) return;
  web::g_show->stopping = true;
  if (web::g_show->running_program) web::g_machine->Abort(web::kStoppedExit);
}

// The sound's frames a second: the card's rate, which the page makes its AudioContext at.
extern "C" EMSCRIPTEN_KEEPALIVE int quorvint_audio_rate() {
  return static_cast<int>(machine::kAudioRate);
}

// Where a step while paused goes, the first refresh after stream frame `heard` (what the page has
// heard), as JSON: {"frame":12345,"index":4321,"timeMs":61648.2}: its stream frame (the page
// counts it as heard without playing the sound up to it), its index and its show time; {} while
// no run is shown.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quorvint_refresh_after(double heard) {
  static std::string json;
  uint64_t frame = 0, index = 0;
  if (web::g_show == nullptr || heard < 0 ||
      !web::g_show->RefreshAfter(static_cast<uint64_t>(heard), frame, index)) {
    return "{}";
  }
  json = "{\"frame\":" + std::to_string(frame) + ",\"index\":" + std::to_string(index) +
         ",\"timeMs\":" + std::to_string(static_cast<double>(machine::RefreshTime(index)) / 1e6) +
         "}";
  return json.c_str();
}

// For tests: refresh `index` is handed over even if its picture did not change.
extern "C" EMSCRIPTEN_KEEPALIVE void quorvint_mark(double index) { web::g_marked_refresh = index; }
