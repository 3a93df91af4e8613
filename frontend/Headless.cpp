// The headless run: builds the machine on the virtual clock, schedules the keys that end it,
// connects the recorder, runs, and finishes the recording (and the video).
#include "frontend/Headless.h"

#include <unistd.h>

#include <memory>
#include <random>
#include <system_error>

#include "control/DemoSequence.h"
#include "frontend/RecordFormat.h"
#include "frontend/Recorder.h"
#include "frontend/RunSetup.h"
#include "frontend/StopSignals.h"
#include "frontend/WhenWatch.h"
#include "machine/Machine.h"

namespace frontend {
namespace {

using machine::TimeNs;

// Times are integer nanoseconds on the machine's clock, so these constants can be added to refresh
// times directly.
constexpr TimeNs kSecondNs = 1'000'000'000ull;
constexpr TimeNs kKeyHoldNs = 20'000'000ull;  // Esc is released this long after its press
constexpr TimeNs kAfterSecondModuleNs = 10 * kSecondNs;
constexpr TimeNs kAbortGraceNs = 5 * kSecondNs;
constexpr TimeNs kClosingTextHoldNs = 3 * kSecondNs;  // how long a video shows the closing text
constexpr uint8_t kEscPress = 0x01;
constexpr uint8_t kEscRelease = 0x81;

// Both bytes are scheduled together, so the release cannot be forgotten. A press at 12.5 s is
// released at 12.52 s.
void PressEsc(machine::Machine& m, TimeNs at_ns) {
  m.ScheduleKey(at_ns, kEscPress);
  m.ScheduleKey(at_ns + kKeyHoldNs, kEscRelease);
}

// The sinks of a headless run: they press the keys that end it and feed the recorder.
class HeadlessSinks final : public machine::DisplaySink,
                            public machine::AudioSink,
                            public machine::TextSink {
 public:
  HeadlessSinks(machine::Machine& m, const Options& options, Recorder* recorder)
      : machine_(m), options_(options), recorder_(recorder) {
    // Only song positions are watched here. RunHeadless schedules the --key-at times itself before
    // the run, since they are known in advance.
    for (const When& when : options.key_at) {
      if (when.kind == When::Kind::kPosition) position_keys_.emplace_back(when);
    }
  }

  // All decisions about ending the run are made here, once per refresh. The one-shot flags keep a
  // condition that stays true from pressing a key or aborting again at the next refresh.
  void OnRefresh(const machine::Refresh& refresh) override {
    const volatile uint8_t* song = machine_.Symbol("SongPosition");
    const volatile uint8_t* key_hit = machine_.Symbol("KeyHit");
    if (recorder_ != nullptr) {
      recorder_->OnRefresh(refresh, song, key_hit);
      // A recording that has failed is not worth running to the end, so the run is aborted at
      // once. The flag tells RunHeadless that the message is already out.
      if (recorder_->Failed() && !aborted_) {
        recorder_failure_told = true;
        Complain(recorder_->Error());
        Stop(kStartupFailureExit);
      }
    }
    for (WhenWatch& watch : position_keys_) {
      // A watch that reports Reached() is not checked again.
      if (!watch.Reached() && watch.Check(refresh.time_ns, song))
        PressEsc(machine_, refresh.time_ns);
    }
    // The default key applies only without any --key-at. If dravok.s3m was opened at 95 s, Esc
    // goes down at 105 s. The max keeps the press from being scheduled before the current refresh.
    if (options_.key_at.empty() && !default_key_) {
      if (const std::optional<TimeNs> opened = machine_.FileOpenedAt("dravok.s3m")) {
        default_key_ = true;
        PressEsc(machine_, std::max(*opened + kAfterSecondModuleNs, refresh.time_ns));
      }
    }
    // The count of stop requests is polled, so a signal takes effect at the next refresh. Two
    // requests between refreshes pass both tests below: the key is scheduled and the run is
    // aborted as well.
    const int requests = StopRequests();
    if (requests >= 1 && !signal_key_) {
      signal_key_ = true;
      PressEsc(machine_, refresh.time_ns);
    }
    if (requests >= 2 && !aborted_) {
      Complain("stopped at once");
      Stop(kSignalExit);
    }
    // RunHeadless has already scheduled Esc at the limit. With a limit of 1200 s, a presentation
    // still running at the first refresh from 1205 s on is aborted.
    if (refresh.time_ns >= options_.time_limit_ns + kAbortGraceNs && !aborted_) {
      Complain("the presentation did not end after the key at the time limit; stopped it");
      Stop(kTimeLimitExit);
    }
  }

  void OnAudio(TimeNs time_ns, const int16_t* frames, uint32_t frame_count) override {
    if (recorder_ != nullptr) recorder_->OnAudio(time_ns, frames, frame_count);
  }

  // Console text always goes to standard output, and to the recorder as well when there is one.
  void Write(const char* bytes, size_t size) override {
    console_.Write(bytes, size);
    if (recorder_ != nullptr) recorder_->OnConsole(bytes, size);
  }

  std::optional<int> abort_code;
  bool recorder_failure_told = false;  // the recorder keeps its first failure: told once is enough

 private:
  // Callers test aborted_ first, so the first reason to stop keeps its exit code. RunHeadless
  // prefers abort_code to what Run returns.
  void Stop(int code) {
    aborted_ = true;
    abort_code = code;
    machine_.Abort(code);
  }

  machine::Machine& machine_;
  const Options& options_;
  // Null when nothing is recorded. RunHeadless owns the recorder and keeps it alive longer than
  // the sinks.
  Recorder* recorder_;
  StdoutConsole console_;
  std::vector<WhenWatch> position_keys_;
  bool default_key_ = false;
  bool signal_key_ = false;
  bool aborted_ = false;
};

// A scratch folder for the video's intermediate files, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::random_device random;
    // create_directory returns false for a name that already exists, so another random name is
    // tried, up to 100 times. If none works, path_ stays empty and the caller must check for that.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate =
          base / ("quorvint-video-" + std::to_string(getpid()) + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    // Only a folder this object created is removed. The error code form keeps a failed removal
    // from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, while the first object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

// Setup failures return before the machine exists. The order of the locals matters: they are
// destroyed in reverse, so the sinks and the machine go before the recorder, the recorder before
// the video encoder it points to, and the scratch folder last.
int RunHeadless(const Options& options) {
  std::optional<std::filesystem::path> ffmpeg;
  if (options.video) {
    // Looked for first, so a missing ffmpeg is reported before any other setup.
    ffmpeg = FindFfmpeg();
    if (!ffmpeg) {
      Complain("--video needs ffmpeg, and there is none on PATH: install ffmpeg or use --record");
      return kStartupFailureExit;
    }
  }
  const DataDirChoice data = PrepareDataDir(options);

  // No audio device here: the recorder takes the card's sound, so auto offers the card.
  const machine::MachineConfig config =
      MachineSetup(options, machine::ClockKind::kVirtual, data, options.sound != SoundMode::kOff);

  std::unique_ptr<ScratchDir> scratch;
  VideoEncoder video;
  RecorderSettings settings;
  settings.dir = options.record_dir;
  settings.from = options.record_from;
  settings.to = options.record_to;
  settings.jobs = options.jobs;
  if (options.record_dir) settings.audio_dir = *options.record_dir;
  if (options.video) {
    scratch = std::make_unique<ScratchDir>();
    if (scratch->path().empty()) {
      Complain("cannot make a scratch folder for the video");
      return kStartupFailureExit;
    }
    // With --record as well, audio.wav belongs in the record folder. With --video alone it is an
    // intermediate file and goes with the scratch folder.
    if (!options.record_dir) settings.audio_dir = scratch->path();
    std::string error;
    if (!video.Start(*ffmpeg, *options.video, scratch->path(), error)) {
      Complain(error);
      return kStartupFailureExit;
    }
    settings.video = &video;
  }
  settings.write_audio = options.record_dir || options.video;

  std::unique_ptr<Recorder> recorder;
  if (options.record_dir || options.video) {
    recorder = std::make_unique<Recorder>(settings);
    std::string error;
    if (!recorder->Start(error)) {
      Complain(error);
      return kStartupFailureExit;
    }
  }

  machine::Machine m(config);
  HeadlessSinks sinks(m, options, recorder.get());
  m.SetDisplaySink(&sinks);
  m.SetAudioSink(&sinks);
  m.SetConsoleSink(&sinks);
  for (const When& when : options.key_at) {
    if (when.kind == When::Kind::kTime) PressEsc(m, when.time_ns);
  }
  // Scheduled whatever --key-at says, so a position that never comes still leads to an Esc.
  PressEsc(m, options.time_limit_ns);
  InstallStopSignals();

  int exit_code = m.Run(&LoadProgram, &DemoMain);
  // An abort decided by the sinks has its own meaning, such as the time limit or a signal, and
  // replaces the program's code.
  if (sinks.abort_code) exit_code = *sinks.abort_code;
  // A video ends on what the viewer sees last: the closing text at the DOS prompt. (The record
  // folder ends with the program; its console.txt has the text.)
  if (options.video && !sinks.abort_code) m.Linger(kClosingTextHoldNs);

  if (recorder) {
    std::string error;
    // Finish is called after an aborted run too. If it fails, its failure exit replaces the code
    // from the run.
    const bool recorded = recorder->Finish(error);
    if (!recorded) {
      if (!sinks.recorder_failure_told) Complain(error);
      return kStartupFailureExit;
    }
    if (options.verbose) {
      Complain("recorded " + std::to_string(recorder->FramesWritten()) + " frames");
    }
    if (options.video) {
      std::optional<std::filesystem::path> wav;
      if (recorder->HasAudio()) wav = recorder->AudioPath();
      // With --record-from the first frame may come long after the start, so the encoder is given
      // the matching sound sample. With no frame written, refresh 0 is used.
      const uint64_t first = recorder->FirstFrame().value_or(0);
      if (!video.Finish(wav, RefreshFirstSample(first), error)) {
        Complain(error);
        return kStartupFailureExit;
      }
      if (options.verbose) Complain("video written to " + options.video->string());
    }
  }
  return exit_code;
}

}  // namespace frontend
