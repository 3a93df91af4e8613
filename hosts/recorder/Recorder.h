// The headless recorder: the sinks of a virtual-clock run that write what the run shows, plays and
// prints. Into the record folder go frame-NNNNNN.png (every displayed refresh in the chosen range;
// text-mode refreshes as 640x400 pictures), trace.txt (one line for every refresh, whatever the
// range), audio.wav (from the first sound the card plays, padded with silence back to time 0 so
// that refresh k starts at sample RefreshFirstSample(k)) and console.txt. Frames are encoded on a
// pool of threads and written in order, each as a .tmp file renamed when whole. The trace, the
// sound and the console grow under their own names during the run (the trace can be followed as
// it is written); one that cannot be written to the end, or that a signal cuts short, is renamed
// NAME.partial, so a file under its finished name is always whole. A failed write sets Failed();
// the caller ends the run. Only the first failure is kept: what fails after it is its consequence.
//
// The record folder is locked while the recorder lives, so a second run into it fails at once. It
// must not be the data folder, and it may hold an earlier recording or other files only when
// asked to (`force`): then the earlier recording's files are removed first.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "hosts/cli/Options.h"
#include "hosts/common/WhenWatch.h"
#include "hosts/recorder/GrowingFile.h"
#include "hosts/recorder/OrderedWorkers.h"
#include "hosts/recorder/VideoEncoder.h"
#include "hosts/recorder/WavWriter.h"
#include "machine/Machine.h"

namespace hosts {

struct RefreshFacts;
struct ShowSymbols;
class RefreshJobs;

struct RecorderSettings {
  std::optional<std::filesystem::path> dir;  // PNG frames, trace, audio, console
  std::filesystem::path audio_dir;           // where audio.wav goes (dir, or a scratch folder)
  bool write_audio = false;
  std::optional<When> from;
  std::optional<When> to;
  VideoEncoder* video = nullptr;  // started; gets every frame in the range
  unsigned jobs = 0;
  bool force = false;              // record over an earlier recording, or beside other files
  std::filesystem::path data_dir;  // never recorded into
};

class Recorder {
 public:
  explicit Recorder(RecorderSettings settings);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Makes and locks the folder, clears an earlier recording when forced, opens the trace; false
  // with a reason when it cannot.
  bool Start(std::string& error);

  // The run will not start after all: removes the files Start made.
  void Abandon();

  // On the Run thread, with the program's symbols as they are (null before they exist).
  void OnRefresh(const machine::Refresh& refresh, const ShowSymbols& symbols);
  void OnAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count);
  void OnConsole(const char* bytes, size_t size);

  // A write has failed (any thread); the reason.
  bool Failed() const;
  std::string Error() const;

  // Waits for the frames, closes the files. False with a reason when something could not be
  // written. A recording cut short (`cut`: stopped at once; or failed) has its trace, console
  // and sound renamed NAME.partial, named in SetAside().
  bool Finish(std::string& error, bool cut = false);
  // The files a cut recording set aside as NAME.partial at Finish (their names without it).
  const std::vector<std::string>& SetAside() const { return set_aside_; }

  uint64_t FramesWritten() const { return frames_submitted_; }
  // Why no frame was recorded: the range never began, or ended before it did, or from the first
  // refresh on (--record-to 0, which records the trace alone).
  std::string WhyNoFrames() const;
  bool ClosedFromTheStart() const { return closed_from_start_; }
  std::optional<uint64_t> FirstFrame() const { return first_frame_; }
  bool HasAudio() const { return wav_.IsOpen() || wav_frames_ > 0; }
  std::filesystem::path AudioPath() const { return settings_.audio_dir / "audio.wav"; }

 private:
  void SubmitRefresh(const machine::Refresh& refresh, const RefreshFacts& facts, bool picture,
                     bool video);
  // In the pool's finishing step. A trace that cannot be written is set aside at once.
  bool WriteTraceLine(const RefreshFacts& facts, std::string& error);
  bool PrepareFolder(std::string& error);
  void Fail(const std::string& error);
  // Keeps `error` and sets the file aside, closed, as a partial one.
  void FailStream(GrowingFile& file, const std::string& error);
  void FailAudio(const std::string& error);

  RecorderSettings settings_;
  std::optional<WhenWatch> from_;
  std::optional<WhenWatch> to_;
  std::unique_ptr<RefreshJobs> jobs_;  // before the pool, which gives jobs back while it ends
  std::unique_ptr<OrderedWorkers> workers_;
  int lock_fd_ = -1;
  bool tracing_ = false;  // the Run thread's knowledge: there is a trace
  GrowingFile trace_;     // the pool's finishing steps', until Finish drains the pool
  GrowingFile console_;
  WavWriter wav_;
  uint64_t wav_frames_ = 0;
  uint64_t end_sample_ = 0;  // the sample after the last refresh seen: the sound lasts this long
  uint64_t frames_submitted_ = 0;
  std::optional<uint64_t> first_frame_;
  std::optional<uint64_t> first_in_range_;  // the refresh the video's time starts at
  bool closed_from_start_ = false;          // --record-to was reached at the first refresh
  std::vector<std::string> set_aside_;      // by Finish, of a cut recording
  // A recording asked to start afresh (--force) follows no link under its names.
  int OpenFlags() const { return settings_.force ? O_NOFOLLOW : 0; }
  bool seen_refresh_ = false;
  std::string error_;  // a failure on the Run thread
};

}  // namespace hosts
