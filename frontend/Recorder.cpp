// The recorder's writing. The Run thread copies each refresh it keeps and hands the copy to the
// ordered pool; the pool's workers encode, its finishing step writes, in refresh order.
#include "frontend/Recorder.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "frontend/PngWriter.h"
#include "frontend/RecordFormat.h"
#include "frontend/TextScreen.h"

namespace frontend {
namespace {

// A refresh as the pool's workers see it: its trace facts and its own copy of the bytes.
struct FrameCopy {
  RefreshFacts facts;
  std::vector<uint8_t> screen;  // 64000 bytes in mode 0x13, else the 4000 text bytes
  std::vector<uint8_t> dac;
};

// The picture of a refresh: 320x200 in mode 0x13, the 640x400 text picture otherwise.
int PictureOf(const FrameCopy& frame, std::vector<uint8_t>& pixels, int& height) {
  if (frame.facts.mode == 0x13) {
    pixels = frame.screen;
    height = 200;
    return 320;
  }
  pixels.assign(static_cast<size_t>(kTextPictureWidth) * kTextPictureHeight, 0);
  RenderTextScreen(frame.screen.data(), pixels.data());
  height = kTextPictureHeight;
  return kTextPictureWidth;
}

std::string FrameName(uint64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

std::string CannotWrite(const std::filesystem::path& path, int error_number) {
  return "cannot write " + path.string() + ": " + std::strerror(error_number);
}

std::filesystem::path PartialName(const std::filesystem::path& path) {
  return path.string() + ".partial";
}

// A growing file that could not be written to the end takes the partial name. Only a regular file
// is renamed: a pipe or a link the user put there stays as it is.
void SetAside(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular) {
    std::filesystem::rename(path, PartialName(path), ec);
  }
}

// A partial file from an earlier run would sit beside this run's whole one.
void RemoveStalePartial(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path partial = PartialName(path);
  if (std::filesystem::symlink_status(partial, ec).type() == std::filesystem::file_type::regular) {
    std::filesystem::remove(partial, ec);
  }
}

bool WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  bool ok = file != nullptr;
  if (ok) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = CannotWrite(path, errno);
    std::remove(temporary.c_str());
  }
  return ok;
}

}  // namespace

Recorder::Recorder(RecorderSettings settings) : settings_(std::move(settings)) {
  if (settings_.from) from_.emplace(*settings_.from);
  if (settings_.to) to_.emplace(*settings_.to);
}

Recorder::~Recorder() {
  std::string ignored;
  Finish(ignored);
}

bool Recorder::Start(std::string& error) {
  if (settings_.dir) {
    std::error_code ec;
    std::filesystem::create_directories(*settings_.dir, ec);
    if (ec || !std::filesystem::is_directory(*settings_.dir, ec)) {
      error = "cannot make the record folder " + settings_.dir->string();
      return false;
    }
    trace_path_ = *settings_.dir / "trace.txt";
    console_path_ = *settings_.dir / "console.txt";
    for (const std::filesystem::path& path : {trace_path_, console_path_, AudioPath()}) {
      RemoveStalePartial(path);
    }
    trace_ = std::fopen(trace_path_.c_str(), "w");
    if (trace_ != nullptr) console_ = std::fopen(console_path_.c_str(), "wb");
    if (trace_ == nullptr || console_ == nullptr) {
      error = "cannot write into the record folder " + settings_.dir->string() + ": " +
              std::strerror(errno);
      return false;
    }
  }
  workers_ = std::make_unique<OrderedWorkers>(settings_.jobs);
  return true;
}

void Recorder::Fail(const std::string& error) {
  if (error_.empty()) error_ = error;
}

void Recorder::FailStream(std::FILE*& file, const std::filesystem::path& path,
                          const std::string& error) {
  Fail(error);
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  SetAside(path);
}

void Recorder::FailAudio(const std::string& error) {
  Fail(error);
  std::string ignored;
  wav_frames_ = wav_.FramesWritten();
  wav_.Close(ignored);
  SetAside(AudioPath());
}

bool Recorder::Failed() const { return !error_.empty() || (workers_ && workers_->Failed()); }

std::string Recorder::Error() const {
  if (!error_.empty()) return error_;
  return workers_ ? workers_->Error() : std::string();
}

void Recorder::OnRefresh(const machine::Refresh& refresh, const volatile uint8_t* song_position,
                         const volatile uint8_t* key_hit) {
  if (Failed()) return;
  end_sample_ = RefreshFirstSample(refresh.index + 1);
  const RefreshFacts facts = FactsOf(refresh, song_position, key_hit);
  if (trace_ != nullptr) {
    const std::string line = TraceLine(facts);
    if (std::fputs(line.c_str(), trace_) < 0)
      FailStream(trace_, trace_path_, CannotWrite(trace_path_, errno));
  }
  const bool started = !from_ || from_->Check(refresh.time_ns, song_position);
  const bool stopped = to_ && to_->Check(refresh.time_ns, song_position);
  if (started && !stopped && (settings_.dir || settings_.video != nullptr)) {
    SubmitFrame(refresh, facts);
  }
}

void Recorder::SubmitFrame(const machine::Refresh& refresh, const RefreshFacts& facts) {
  auto frame = std::make_shared<FrameCopy>();
  frame->facts = facts;
  if (refresh.mode == 0x13) {
    frame->screen.assign(refresh.screen, refresh.screen + 64000);
  } else {
    frame->screen.assign(refresh.text, refresh.text + 4000);
  }
  frame->dac.assign(refresh.dac, refresh.dac + 768);
  if (!first_frame_) first_frame_ = refresh.index;
  ++frames_submitted_;

  if (settings_.dir) {
    const std::filesystem::path path = *settings_.dir / FrameName(facts.frame);
    workers_->Submit(
        [frame](OrderedWorkers::Bytes& png, std::string& error) {
          std::vector<uint8_t> pixels;
          IndexedImage image;
          image.width = PictureOf(*frame, pixels, image.height);
          image.pixels = pixels.data();
          image.dac = frame->dac.data();
          const RefreshFacts& facts = frame->facts;
          image.text = {{"frame", std::to_string(facts.frame)},
                        {"time_us", std::to_string(facts.time_us)},
                        {"order", std::to_string(facts.order)},
                        {"row", std::to_string(facts.row)},
                        {"border", std::to_string(facts.border)}};
          return EncodeIndexedPng(image, png, error);
        },
        [path](OrderedWorkers::Bytes& png, std::string& error) {
          return WriteWholeFile(path, png, error);
        });
  }
  if (settings_.video != nullptr) {
    VideoEncoder* video = settings_.video;
    workers_->Submit(
        [frame](OrderedWorkers::Bytes& rgb, std::string&) {
          std::vector<uint8_t> pixels;
          int height = 0;
          const int width = PictureOf(*frame, pixels, height);
          rgb.resize(static_cast<size_t>(kVideoFrameWidth) * kVideoFrameHeight * 3);
          VideoFrameRgb(pixels.data(), width, height, frame->dac.data(), rgb.data());
          return true;
        },
        [video](OrderedWorkers::Bytes& rgb, std::string& error) {
          return video->WriteFrame(rgb, error);
        });
  }
}

void Recorder::OnAudio(machine::TimeNs time_ns, const int16_t* frames, uint32_t frame_count) {
  if (!settings_.write_audio || Failed()) return;
  std::string error;
  if (!wav_.IsOpen()) {
    if (wav_frames_ > 0) return;  // closed already
    if (!wav_.Open(AudioPath(), machine::kAudioRate, error)) return FailAudio(error);
  }
  // The card hands over every frame in order; a chunk that starts later than the frames so far
  // (the card was stopped meanwhile) is placed at its own time.
  const uint64_t first_sample = SampleAt(time_ns);
  if (first_sample > wav_.FramesWritten() &&
      !wav_.AppendSilence(first_sample - wav_.FramesWritten(), error)) {
    return FailAudio(error);
  }
  if (!wav_.Append(frames, frame_count, error)) FailAudio(error);
}

void Recorder::OnConsole(const char* bytes, size_t size) {
  if (console_ != nullptr && std::fwrite(bytes, 1, size, console_) != size) {
    FailStream(console_, console_path_, CannotWrite(console_path_, errno));
  }
}

bool Recorder::Finish(std::string& error) {
  if (workers_) {
    workers_->Drain();
    if (workers_->Failed()) Fail(workers_->Error());
    workers_.reset();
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
  for (auto [file, path] : {std::pair{&trace_, &trace_path_}, {&console_, &console_path_}}) {
    if (*file == nullptr) continue;
    const bool closed = std::fclose(*file) == 0;
    const int error_number = errno;
    *file = nullptr;
    if (!closed) FailStream(*file, *path, CannotWrite(*path, error_number));
  }
  if (!error_.empty()) error = error_;
  return error_.empty();
}

}  // namespace frontend
