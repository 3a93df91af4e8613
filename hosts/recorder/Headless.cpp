// The headless run: builds the machine on the virtual clock, schedules the keys that end it,
// connects the recorder, runs, and finishes the recording (and the video). Keys wait for the
// program's keyboard handler: one that came before it was installed would be lost, so it is
// pressed at the first refresh that finds the handler in place.
#include "hosts/recorder/Headless.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "control/DemoSequence.h"
#include "hosts/cli/Progress.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/cli/ShowMapStore.h"
#include "hosts/common/RecordFormat.h"
#include "hosts/common/ShowData.h"
#include "hosts/common/ShowMap.h"
#include "hosts/common/WhenWatch.h"
#include "hosts/posix/Leftovers.h"
#include "hosts/posix/StopSignals.h"
#include "hosts/recorder/Recorder.h"
#include "hosts/recorder/VideoProbe.h"
#include "machine/Machine.h"

namespace hosts {
namespace {

using machine::TimeNs;

constexpr TimeNs kSecondNs = 1'000'000'000ull;
constexpr TimeNs kAbortGraceNs = 5 * kSecondNs;
constexpr TimeNs kClosingTextHoldNs = 3 * kSecondNs;  // how long a video shows the closing text

// The sinks of a headless run: they press the keys that end it and feed the recorder.
class HeadlessSinks final : public machine::DisplaySink,
                            public machine::AudioSink,
                            public machine::TextSink {
 public:
  HeadlessSinks(machine::Machine& m, const Options& options, Recorder* recorder,
                ProgressLine* progress)
      : machine_(m),
        options_(options),
        recorder_(recorder),
        progress_(progress),
        power_on_keyboard_(m.CurrentHandler(1)) {
    for (const When& when : options.key_at) {
      if (when.kind != When::Kind::kTime) position_keys_.emplace_back(when);
      if (when.kind == When::Kind::kTime) {
        time_keys_.push_back(when.time_ns);
        KeyAt(when.time_ns);
      }
    }
    time_keys_.push_back(options.time_limit_ns);
  }

  void OnRefresh(const machine::Refresh& refresh) override {
    NoteProgress();
    last_time_ns = refresh.time_ns;
    const ShowSymbols symbols = SymbolsOf(machine_);
    const volatile uint8_t* song = symbols.song_position;
    const volatile uint8_t* scene = symbols.scene;
    if (recorder_ != nullptr) {
      recorder_->OnRefresh(refresh, symbols);
      if (recorder_->Failed() && !aborted_) {
        recorder_failure_told = true;
        // A failure while the process is going down is the tidy-up's doing.
        if (!GoingDown()) Complain(recorder_->Error());
        Stop(kFailureExit);
      }
    }
    // Keys wait for the program's own keyboard handler; the power-on one would drop them.
    const bool keyboard_ready = machine_.CurrentHandler(1) != power_on_keyboard_;
    if (keyboard_ready && !time_keys_.empty()) {
      for (TimeNs at : time_keys_) PressEsc(machine_, std::max(at, refresh.time_ns));
      time_keys_.clear();
    }
    for (PositionKey& key : position_keys_) {
      if (!key.watch.Reached()) key.watch.Check(refresh.time_ns, song, scene);
      if (key.watch.Reached() && !key.pressed && keyboard_ready) {
        key.pressed = true;
        PressEsc(machine_, refresh.time_ns);
        KeyAt(refresh.time_ns);
      }
    }
    if (options_.key_at.empty() && !default_key_) {
      if (const std::optional<TimeNs> at = FinaleHeldAt(machine_, refresh.time_ns)) {
        default_key_ = true;
        PressEsc(machine_, *at);
        KeyAt(*at);
      }
    }
    const int requests = StopRequests();
    if (requests >= 1 && !stop_told_ && progress_ != nullptr) {
      stop_told_ = true;
      const std::string name = FirstStopRequestName();
      Complain("stopping on " + name +
               (options_.video
                    ? ": the show ends as at a key and the video is finished with what was "
                      "shown; a second " +
                          name + " stops at once and leaves no video"
                    : ": the show ends as at a key and the recording is finished; a second " +
                          name + " stops at once"));
    }
    if (requests >= 1 && !signal_key_ && keyboard_ready) {
      signal_key_ = true;
      PressEsc(machine_, refresh.time_ns);
      KeyAt(refresh.time_ns);
    }
    // Said once the recording is closed, with what of it is set aside.
    if (requests >= 2 && !aborted_) Stop(kSignalExit);
    if (refresh.time_ns >= options_.time_limit_ns + kAbortGraceNs && !aborted_) {
      Complain("the presentation did not end after the key at the time limit; stopped it");
      Stop(kTimeLimitExit);
    }
    if (progress_ != nullptr) ShowProgress(refresh);
  }

  void OnAudio(TimeNs time_ns, const int16_t* frames, uint32_t frame_count) override {
    if (recorder_ != nullptr) recorder_->OnAudio(time_ns, frames, frame_count);
  }

  void Write(const char* bytes, size_t size) override {
    console_.Write(bytes, size);
    if (recorder_ != nullptr) recorder_->OnConsole(bytes, size);
  }

  std::optional<int> abort_code;
  TimeNs last_time_ns = 0;  // of the last refresh
  TimeNs show_end_ns = 0;   // where the show left alone ends, from its map; 0 when not known
  bool recorder_failure_told = false;  // the recorder keeps its first failure: told once is enough

 private:
  void Stop(int code) {
    aborted_ = true;
    abort_code = code;
    machine_.Abort(code);
  }

  // A key known to end the show at `at`: the run's expected end is the first of them.
  void KeyAt(TimeNs at) { key_end_ = std::min(key_end_.value_or(at), at); }

  void ShowProgress(const machine::Refresh& refresh) {
    ProgressState state;
    const volatile uint8_t* scene = machine_.Symbol("Scene");
    state.scene = scene != nullptr ? *scene : 0;
    state.done_ns = refresh.time_ns;
    SetExpectedTotal(state, key_end_, show_end_ns, options_.time_limit_ns, !position_keys_.empty());
    // A video goes on to show the closing text for a while.
    if (options_.video) state.total_ns += kClosingTextHoldNs;
    progress_->Update(state, ProgressLine::Clock::now());
  }

  struct PositionKey {
    explicit PositionKey(const When& when) : watch(when) {}
    WhenWatch watch;
    bool pressed = false;
  };

  machine::Machine& machine_;
  const Options& options_;
  Recorder* recorder_;
  ProgressLine* progress_;
  const InterruptHandler power_on_keyboard_;
  StdoutConsole console_;
  std::vector<TimeNs> time_keys_;  // not yet scheduled: the keyboard handler is not in place
  std::vector<PositionKey> position_keys_;
  std::optional<TimeNs> key_end_;  // the first key known to end the show
  bool default_key_ = false;
  bool signal_key_ = false;
  bool stop_told_ = false;  // what a stop request does, said once (not with --quiet)
  bool aborted_ = false;
};

// A scratch folder for the video's intermediate files, removed with the object. Its name carries
// the process id: one left by a run that was killed (SIGKILL tidies nothing) is removed by the
// next video run, once no process of that id is left and the folder is this user's.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
      const char* tmpdir = std::getenv("TMPDIR");
      error_ = "cannot make a scratch folder for the video: TMPDIR " +
               std::string(tmpdir != nullptr ? tmpdir : "") + " is not a folder (" + ec.message() +
               "); set TMPDIR to one";
      return;
    }
    RemoveDeadScratchFolders(base, kPrefix);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate =
          base / (kPrefix + std::to_string(getpid()) + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
      if (ec && ec != std::errc::file_exists) break;
    }
    if (path_.empty()) {
      error_ = "cannot make a scratch folder for the video in " + base.string() + ": " +
               ec.message() + " (TMPDIR names where)";
      return;
    }
    SetScratchFolder(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    if (path_.empty()) return;
    ClearScratchFolder();
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr const char* kPrefix = "quorvint-video-";

  std::filesystem::path path_;
  std::string error_;
};

// What makes the frame range empty whatever the show does, or the video impossible; empty when
// nothing does.
std::string RangeProblem(const Options& options) {
  const std::optional<When>& from = options.record_from;
  const std::optional<When>& to = options.record_to;
  const bool to_at_start = to && to->kind == When::Kind::kTime && to->time_ns == 0;
  if (options.video && to_at_start) return "--record-to 0 leaves no frame for the video";
  if (!to_at_start && from && to && from->kind == When::Kind::kTime &&
      to->kind == When::Kind::kTime && from->time_ns >= to->time_ns) {
    return "--record-from is not before --record-to: no frame would be recorded";
  }
  return {};
}

// Reads the video back and says what it holds; false (said why) when it is not what was made.
// Without ffprobe the video stays unread, and that is said.
bool CheckVideo(const std::filesystem::path& ffmpeg, const std::filesystem::path& file,
                const VideoEncoder& video, bool sound, bool quiet) {
  const std::optional<std::filesystem::path> ffprobe = FindFfprobe(ffmpeg);
  if (!ffprobe) {
    Complain("warning: no ffprobe beside ffmpeg or on PATH: " + file.string() +
             " was written but not read back");
    return true;
  }
  VideoFacts facts;
  std::string error;
  if (!ProbeVideo(*ffprobe, file, facts, error)) {
    Complain(error);
    return false;
  }
  const std::string mismatch = VideoMismatch(facts, video.format(), video.FramesWritten(), sound);
  if (!mismatch.empty()) {
    Complain("the video " + file.string() + " is not what was made: " + mismatch);
    return false;
  }
  if (!quiet) Complain("wrote " + VideoReport(file, facts));
  return true;
}

}  // namespace

int RunHeadless(const Options& options) {
  InstallStopSignals();
  if (const std::string problem = RangeProblem(options); !problem.empty()) {
    Complain(problem);
    return kUsageExit;
  }
  std::optional<std::filesystem::path> ffmpeg;
  if (options.video) {
    ffmpeg = FindFfmpeg();
    if (!ffmpeg) {
      Complain("--video needs ffmpeg, and there is none on PATH: install ffmpeg or use --record");
      return kFailureExit;
    }
    std::string error;
    if (!CheckVideoOutput(*options.video, error)) {
      Complain(error);
      return kFailureExit;
    }
  }
  const DataDirChoice data = PrepareDataDir(options);
  if (!CheckShowData(data)) return kFailureExit;

  // No audio device here: the recorder takes the card's sound, so auto offers the card.
  const machine::MachineConfig config =
      MachineSetup(options, machine::ClockKind::kVirtual, data, options.sound != SoundMode::kOff);

  std::unique_ptr<ScratchDir> scratch;
  VideoEncoder video;
  RecorderSettings settings;
  settings.dir = options.record_dir;
  settings.from = options.record_from;
  settings.to = options.record_to;
  settings.jobs = JobsFor(options);
  settings.force = options.force;
  settings.data_dir = data.dir;
  if (options.record_dir) settings.audio_dir = *options.record_dir;
  // The record folder first: a run that cannot record starts no ffmpeg.
  std::unique_ptr<Recorder> recorder;
  if (options.record_dir || options.video) {
    if (options.video) {
      scratch = std::make_unique<ScratchDir>();
      if (scratch->path().empty()) {
        Complain(scratch->error());
        return kFailureExit;
      }
      if (!options.record_dir) settings.audio_dir = scratch->path();
      settings.video = &video;
    }
    settings.write_audio = true;
    recorder = std::make_unique<Recorder>(settings);
    std::string error;
    if (!recorder->Start(error)) {
      Complain(error);
      return kFailureExit;
    }
    if (options.video && !video.Start(*ffmpeg, *options.video, VideoFormatFor(options),
                                      scratch->path(), options.force, error)) {
      recorder->Abandon();
      Complain(error);
      return kFailureExit;
    }
  }

  // The progress line's total: where the show left alone ends, from the maps file beside the data
  // or else an unseen run before this one (a fraction of a second, on the virtual clock whatever
  // this run's clock is). Never the user's cache: a headless run depends on nothing of theirs.
  TimeNs show_end_ns = 0;
  if (recorder && !options.quiet) {
    const ShowMap map = FindOrSurveyShowMap(config, std::nullopt, &LoadProgram, &DemoMain, [] {
                          return StopRequests() > 0;
                        }).map;
    if (map.known) show_end_ns = map.end_ns;
  }
  machine::Machine m(config);
  std::unique_ptr<ProgressLine> progress;
  if (recorder && !options.quiet) {
    progress =
        std::make_unique<ProgressLine>(isatty(STDERR_FILENO) == 1, ProgressLine::Clock::now());
  }
  HeadlessSinks sinks(m, options, recorder.get(), progress.get());
  sinks.show_end_ns = show_end_ns;
  m.SetDisplaySink(&sinks);
  m.SetAudioSink(&sinks);
  m.SetConsoleSink(&sinks);

  int exit_code = m.Run(&LoadProgram, &DemoMain);
  if (sinks.abort_code) exit_code = *sinks.abort_code;
  // A video ends on what the viewer sees last: the closing text at the DOS prompt. (The record
  // folder ends with the program; its console.txt has the text.)
  if (options.video && !sinks.abort_code) {
    m.Linger(kClosingTextHoldNs);
    // A second request while the closing text is held stops the run at once as well.
    if (sinks.abort_code) exit_code = *sinks.abort_code;
  }
  // Stopped at once: no video is made, and ffmpeg is not waited for.
  if (options.video && sinks.abort_code == kSignalExit) video.Kill();

  if (!recorder && sinks.abort_code == kSignalExit) SayStoppedAtOnce();
  if (recorder) {
    std::string error;
    const bool stopped_at_once = sinks.abort_code == kSignalExit;
    const bool recorded = recorder->Finish(error, stopped_at_once);
    constexpr const char* kSetAside = "; unfinished files set aside as NAME.partial";
    const bool set_aside = !recorder->SetAside().empty();
    // What fails once the run was stopped at once is its consequence.
    if (stopped_at_once) {
      ClearProgressLine();
      SayStoppedAtOnce(set_aside ? kSetAside : "");
      return exit_code;
    }
    if (!recorded) {
      if (!sinks.recorder_failure_told) Complain(error);
      // The last line says that the recording is cut short, and how it shows.
      if (set_aside) Complain(std::string("the recording is cut short") + kSetAside);
      return kFailureExit;
    }
    if (options.verbose) {
      Complain("recorded " + std::to_string(recorder->FramesWritten()) + " frames");
    }
    if (sinks.abort_code) return exit_code;
    // A recording of no frame is not what was asked for, save the trace alone (--record-to 0).
    if (recorder->FramesWritten() == 0 && (options.video || !recorder->ClosedFromTheStart())) {
      Complain("no frame was recorded: " + recorder->WhyNoFrames() +
               (options.video ? "; no video written" : ""));
      if (options.video) video.Kill();
      return kFailureExit;
    }
    if (options.video) {
      std::optional<std::filesystem::path> wav;
      if (recorder->HasAudio()) wav = recorder->AudioPath();
      const uint64_t first = recorder->FirstFrame().value_or(0);
      if (!video.Finish(wav, RefreshFirstSample(first), error)) {
        Complain(error);
        return kFailureExit;
      }
      if (progress) progress->Finish(sinks.last_time_ns, ProgressLine::Clock::now());
      progress.reset();
      if (!CheckVideo(*ffmpeg, *options.video, video, wav.has_value(), options.quiet)) {
        return kFailureExit;
      }
    }
    if (progress) progress->Finish(sinks.last_time_ns, ProgressLine::Clock::now());
  }
  return exit_code;
}

}  // namespace hosts
