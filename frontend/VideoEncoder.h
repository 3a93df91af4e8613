// The --video encoder: ffmpeg, started with an argument vector (never a shell), reads raw 640x400
// RGB frames on its standard input at the display's refresh rate and scales them by whole pixels
// to 1600x1200 H.264; when the run is over a second ffmpeg puts the recorded sound beside the
// picture in the file the user named.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace frontend {

constexpr int kVideoFrameWidth = 640;
constexpr int kVideoFrameHeight = 400;

// The ffmpeg program on PATH, if there is one (an executable regular file; a folder of that name
// is passed over).
std::optional<std::filesystem::path> FindFfmpeg();

// Whether the video can be written where `output` says: not a folder, in a folder that exists and
// takes a new file. False with a one-line reason.
bool CheckVideoOutput(const std::filesystem::path& output, std::string& error);

// An indexed frame (320x200 doubled, or a 640x400 text picture) as 640x400 RGB24.
void VideoFrameRgb(const uint8_t* pixels, int width, int height, const uint8_t* dac, uint8_t* rgb);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder();  // kills an ffmpeg still running: a video not finished is not made
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Starts ffmpeg writing the picture alone into `work_dir`.
  bool Start(const std::filesystem::path& ffmpeg, const std::filesystem::path& output,
             const std::filesystem::path& work_dir, std::string& error);
  bool WriteFrame(const std::vector<uint8_t>& rgb, std::string& error);
  // Ends the picture stream and writes `output`, with the sound from `wav` (if any) starting at
  // `audio_start_sample`. The file appears under its name only when whole; an ffmpeg that exits
  // without writing it is a failure.
  bool Finish(const std::optional<std::filesystem::path>& wav, uint64_t audio_start_sample,
              std::string& error);
  // Ends ffmpeg at once (any thread; frames still being written then fail): no video is made.
  void Kill();

 private:
  bool Stop(std::string& error);

  std::filesystem::path ffmpeg_;
  std::filesystem::path output_;
  std::filesystem::path picture_;
  int pipe_fd_ = -1;
  pid_t pid_ = -1;
};

// Runs a program with `arguments` (argv[0] included), waits, gives its exit status (-1 when it
// could not start).
int RunProgram(const std::vector<std::string>& arguments, int stdin_fd, pid_t* started = nullptr);

}  // namespace frontend
