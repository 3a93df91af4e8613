// The recorder's writing. The Run thread copies each refresh that has a trace line or a frame to
// make and hands the copy to the ordered pool; the pool's workers hash and encode, its finishing
// step writes the trace line and the frame, in refresh order. The trace file belongs to the
// finishing steps until the pool is drained.
#include "hosts/recorder/Recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "hosts/common/RecordFormat.h"
#include "hosts/common/ShowData.h"
#include "hosts/picture/PngWriter.h"
#include "hosts/picture/TextScreen.h"
#include "hosts/posix/FileWrites.h"

namespace hosts {
namespace {

// A refresh as the pool's workers see it: its own copy of the bytes, what is to be made of it, and
// the products. The worker fills in the hashes and makes the picture and the video frame; the
// finishing step writes them out in refresh order and gives the job back for a later refresh, so
// the buffers are made once for the whole run.
struct RefreshJob {
  RefreshFacts facts;           // the hashes too, once the worker has made them
  std::vector<uint8_t> screen;  // 64000 bytes in mode 0x13, else the 4000 text bytes
  std::vector<uint8_t> dac;
  bool trace = false;                 // a trace line
  bool picture = false;               // a PNG frame
  bool video = false;                 // a frame for the video
  std::vector<uint8_t> text_picture;  // the 640x400 picture of a text-mode refresh
  std::vector<uint8_t> png;
  std::vector<uint8_t> video_frame;
  int video_width = 0;
  int video_height = 0;
};

// The picture of a refresh: its 320x200 screen in mode 0x13, the 640x400 text picture otherwise.
const uint8_t* PictureOf(RefreshJob& job, int& width, int& height) {
  if (job.facts.mode == 0x13) {
    width = 320;
    height = 200;
    return job.screen.data();
  }
  job.text_picture.resize(static_cast<size_t>(kTextPictureWidth) * kTextPictureHeight);
  RenderTextScreen(job.screen.data(), job.text_picture.data());
  width = kTextPictureWidth;
  height = kTextPictureHeight;
  return job.text_picture.data();
}

// What the record folder holds, by kind: files of an earlier recording (regular files under the
// recorder's names), links under those names, the data files, and anything else. Links and pipes
// under the recorder's names are the user's: written through, never removed, unless --force
// asks for a fresh folder: then a link goes (not what it leads to), and the new files are made
// without following one.
struct FolderContents {
  std::vector<std::filesystem::path> earlier;
  std::vector<std::filesystem::path> links;
  uint64_t earlier_frames = 0;
  std::vector<std::string> data;
  std::vector<std::string> other;
};

bool IsFrameName(const std::string& name) {
  // frame-NNNNNN.png, six digits or more.
  if (name.size() < 16 || name.compare(0, 6, "frame-") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".png") != 0) return false;
  for (size_t i = 6; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool IsRecorderName(std::string name, bool& frame) {
  for (const char* suffix : {".partial", ".tmp"}) {
    const size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) {
      name.resize(name.size() - n);
      break;
    }
  }
  frame = IsFrameName(name);
  return frame || name == "trace.txt" || name == "audio.wav" || name == "console.txt";
}

bool IsDataName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kDataFileNames), std::end(kDataFileNames),
                     [&](const char* data) { return name == data; });
}

bool ReadFolder(const std::filesystem::path& dir, FolderContents& contents, std::string& error) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool frame = false;
    if (IsDataName(name)) {
      contents.data.push_back(name);
    } else if (IsRecorderName(name, frame)) {
      std::error_code type_error;
      const std::filesystem::file_type type = it->symlink_status(type_error).type();
      if (type == std::filesystem::file_type::regular) {
        contents.earlier.push_back(it->path());
        if (frame) ++contents.earlier_frames;
      } else if (type == std::filesystem::file_type::symlink) {
        contents.links.push_back(it->path());
      }
    } else {
      contents.other.push_back(name);
    }
  }
  if (ec) error = "cannot read the record folder " + dir.string() + ": " + ec.message();
  return !ec;
}

std::string NamesOf(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string text;
  for (size_t i = 0; i < names.size() && i < 3; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 3) text += ", ...";
  return text;
}

}  // namespace

// Jobs that have been finished, for the next refreshes.
class RefreshJobs {
 public:
  std::shared_ptr<RefreshJob> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return std::make_shared<RefreshJob>();
    std::shared_ptr<RefreshJob> job = std::move(spare_.back());
    spare_.pop_back();
    return job;
  }
  void GiveBack(std::shared_ptr<RefreshJob> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(job));
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<RefreshJob>> spare_;
};

Recorder::Recorder(RecorderSettings settings) : settings_(std::move(settings)) {
  if (settings_.from) from_.emplace(*settings_.from);
  if (settings_.to) to_.emplace(*settings_.to);
}

Recorder::~Recorder() {
  std::string ignored;
  Finish(ignored);
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool Recorder::PrepareFolder(std::string& error) {
  const std::filesystem::path& dir = *settings_.dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    error = "cannot make the record folder " + dir.string() + ": " + ec.message();
    return false;
  }
  lock_fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_fd_ < 0) {
    error = "cannot open the record folder " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  // A file system that keeps no locks (some network ones) records unguarded.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    error = "the record folder " + dir.string() + " is in use by another recording";
    return false;
  }
  FolderContents contents;
  if (!ReadFolder(dir, contents, error)) return false;
  if (!contents.data.empty() ||
      (!settings_.data_dir.empty() && std::filesystem::equivalent(dir, settings_.data_dir, ec))) {
    error = "the record folder " + dir.string() + " is a data folder (" +
            (contents.data.empty() ? std::string("the one in use") : NamesOf(contents.data)) +
            "): record into a folder of its own";
    return false;
  }
  if (!settings_.force && !contents.earlier.empty()) {
    error = "the record folder " + dir.string() + " holds an earlier recording (" +
            std::to_string(contents.earlier_frames) + " frames, " +
            std::to_string(contents.earlier.size() - contents.earlier_frames) +
            " other files): add --force to replace it";
    return false;
  }
  if (!settings_.force && !contents.other.empty()) {
    error = "the record folder " + dir.string() + " holds other files (" + NamesOf(contents.other) +
            "): name a new or empty folder, or add --force to record beside them";
    return false;
  }
  if (settings_.force) {
    contents.earlier.insert(contents.earlier.end(), contents.links.begin(), contents.links.end());
  }
  for (const std::filesystem::path& path : contents.earlier) {
    if (!std::filesystem::remove(path, ec) && ec) {
      error = "cannot remove " + path.string() + " of the earlier recording: " + ec.message();
      return false;
    }
  }
  return true;
}

bool Recorder::Start(std::string& error) {
  if (settings_.dir) {
    if (!PrepareFolder(error)) return false;
    if (!trace_.Open(*settings_.dir / "trace.txt", error, OpenFlags()) ||
        !console_.Open(*settings_.dir / "console.txt", error, OpenFlags())) {
      return false;
    }
    tracing_ = true;
  }
  jobs_ = std::make_unique<RefreshJobs>();
  workers_ = std::make_unique<OrderedWorkers>(settings_.jobs);
  return true;
}

void Recorder::Abandon() {
  workers_.reset();
  trace_.Discard();
  console_.Discard();
}

void Recorder::Fail(const std::string& error) {
  if (error_.empty()) error_ = error;
}

void Recorder::FailStream(GrowingFile& file, const std::string& error) {
  Fail(error);
  file.SetAside();
}

void Recorder::FailAudio(const std::string& error) {
  Fail(error);
  wav_frames_ = wav_.FramesWritten();
  wav_.SetAside();
}

bool Recorder::Failed() const { return !error_.empty() || (workers_ && workers_->Failed()); }

std::string Recorder::Error() const {
  if (!error_.empty()) return error_;
  return workers_ ? workers_->Error() : std::string();
}

void Recorder::OnRefresh(const machine::Refresh& refresh, const ShowSymbols& symbols) {
  if (Failed()) return;
  end_sample_ = RefreshFirstSample(refresh.index + 1);
  const RefreshFacts facts = FactsOf(refresh, symbols);
  const bool started =
      !from_ || from_->Check(refresh.time_ns, symbols.song_position, symbols.scene);
  const bool stopped = to_ && to_->Check(refresh.time_ns, symbols.song_position, symbols.scene);
  if (!seen_refresh_) closed_from_start_ = stopped;
  seen_refresh_ = true;
  const bool in_range = started && !stopped;
  const bool picture = in_range && settings_.dir.has_value();
  if (in_range && !first_in_range_) first_in_range_ = refresh.index;
  const bool video = in_range && settings_.video != nullptr &&
                     IsVideoFrame(settings_.video->format().fps60, *first_in_range_, refresh.index);
  if (tracing_ || picture || video) SubmitRefresh(refresh, facts, picture, video);
}

void Recorder::SubmitRefresh(const machine::Refresh& refresh, const RefreshFacts& facts,
                             bool picture, bool video) {
  std::shared_ptr<RefreshJob> job = jobs_->Take();
  job->facts = facts;
  const uint8_t* screen = refresh.mode == 0x13 ? refresh.screen : refresh.text;
  job->screen.assign(screen, screen + ScreenBytes(refresh.mode));
  job->dac.assign(refresh.dac, refresh.dac + 768);
  job->trace = tracing_;
  job->picture = picture;
  job->video = video;
  if (picture || video) {
    if (!first_frame_) first_frame_ = refresh.index;
    ++frames_submitted_;
  }
  workers_->Submit(
      [job = job.get()](std::string& error) {
        if (job->trace) AddHashes(job->facts, job->screen.data(), job->dac.data());
        if (!job->picture && !job->video) return true;
        int width = 0;
        int height = 0;
        const uint8_t* pixels = PictureOf(*job, width, height);
        if (job->picture) {
          IndexedImage image;
          image.width = width;
          image.height = height;
          image.pixels = pixels;
          image.dac = job->dac.data();
          const RefreshFacts& facts = job->facts;
          image.text = {{"frame", std::to_string(facts.frame)},
                        {"time_us", std::to_string(facts.time_us)},
                        {"order", std::to_string(facts.order)},
                        {"row", std::to_string(facts.row)},
                        {"border", std::to_string(facts.border)}};
          if (!EncodeIndexedPng(image, job->png, error)) return false;
        }
        if (job->video) {
          VideoInputFrame(pixels, width, height, job->dac.data(), job->video_frame);
          job->video_width = width;
          job->video_height = height;
        }
        return true;
      },
      [this, job](std::string& error) {
        bool ok = !job->trace || WriteTraceLine(job->facts, error);
        if (ok && job->picture) {
          ok = WriteFileWhole(*settings_.dir / FrameFileName(job->facts.frame), job->png, error,
                              OpenFlags());
        }
        if (ok && job->video) {
          ok = settings_.video->WriteFrame(job->video_frame, job->video_width, job->video_height,
                                           error);
        }
        jobs_->GiveBack(job);
        return ok;
      });
}

bool Recorder::WriteTraceLine(const RefreshFacts& facts, std::string& error) {
  if (!trace_.IsOpen()) return true;
  const std::string line = TraceLine(facts);
  if (trace_.Append(line.data(), line.size(), error)) return true;
  trace_.SetAside();
  return false;
}

void Recorder::OnAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) {
  if (!settings_.write_audio || Failed()) return;
  std::string error;
  if (!wav_.IsOpen()) {
    if (wav_frames_ > 0) return;  // closed already
    if (!wav_.Open(AudioPath(), machine::kAudioRate, error, OpenFlags())) {
      return FailAudio(error);
    }
  }
  const uint64_t silence = SilenceBefore(time_ns, wav_.FramesWritten());
  if (silence > 0 && !wav_.AppendSilence(silence, error)) return FailAudio(error);
  if (!wav_.Append(frames, frame_count, error)) FailAudio(error);
}

void Recorder::OnConsole(const char* bytes, size_t size) {
  std::string error;
  if (console_.IsOpen() && !console_.Append(bytes, size, error)) FailStream(console_, error);
}

std::string Recorder::WhyNoFrames() const {
  if (closed_from_start_) {
    return "--record-to " + WhenText(to_->when()) + " is reached at the first refresh";
  }
  if (from_ && !from_->Reached()) {
    return "the show never reached --record-from " + WhenText(from_->when());
  }
  return "--record-to " + (to_ ? WhenText(to_->when()) : std::string("?")) +
         " came before --record-from";
}

bool Recorder::Finish(std::string& error, bool cut) {
  if (workers_) {
    workers_->Drain();
    if (workers_->Failed()) Fail(workers_->Error());
    workers_.reset();
  }
  // A recording cut short, by a failure or a stop at once, keeps what it holds under names that
  // say so: its files are closed whole and renamed NAME.partial.
  const bool unfinished = (cut || Failed()) && settings_.dir.has_value();
  if (unfinished) {
    std::string close_error;
    if (wav_.IsOpen()) {
      wav_frames_ = wav_.FramesWritten();
      if (!wav_.Close(close_error, true)) Fail(close_error);
    }
    for (GrowingFile* file : {&trace_, &console_}) {
      if (!file->Close(close_error, true)) Fail(close_error);
    }
    // Those set aside now and any set aside before, when their writes failed.
    const std::filesystem::path& dir = *settings_.dir;
    for (const char* name : {"trace.txt", "console.txt", "audio.wav"}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(
              std::filesystem::symlink_status(PartialName(dir / name), ec))) {
        set_aside_.push_back(name);
      }
    }
  }
  if (wav_.IsOpen()) {
    // The card falls silent when its driver shuts down; the sound still lasts as long as the
    // pictures, so the video does not stop short of the closing text. A failed run makes no
    // video, and its disk may be full: its sound ends where the run stopped.
    std::string close_error;
    if (!Failed() && end_sample_ > wav_.FramesWritten() &&
        !wav_.AppendSilence(end_sample_ - wav_.FramesWritten(), close_error)) {
      FailAudio(close_error);
    } else {
      wav_frames_ = wav_.FramesWritten();
      if (!wav_.Close(close_error)) FailAudio(close_error);
    }
  }
  for (GrowingFile* file : {&trace_, &console_}) {
    std::string close_error;
    if (!file->Close(close_error)) Fail(close_error);
  }
  if (!error_.empty()) error = error_;
  return error_.empty();
}

}  // namespace hosts
