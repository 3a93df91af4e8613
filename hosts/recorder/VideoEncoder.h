// The --video encoder: ffmpeg, started with an argument vector (never a shell), reads the recorded
// frames on its standard input as indexed pictures with their palettes (the 320x200 screen, or
// the 640x400 picture of the text screen), blows them up by whole pixels into the video's frame
// and encodes them: H.264 for an .mp4, FFV1 for an .mkv. When the run is over a last ffmpeg puts
// the recorded sound beside the picture (AAC in an .mp4, FLAC in an .mkv) in the file the user
// named.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/Options.h"

namespace hosts {

// What a video is made of, from the options: the codec (from the file's name), the frame, the 4:3
// picture centred in it, the rate, the quality.
struct VideoFormat {
  bool ffv1 = false;  // .mkv: FFV1 and FLAC; else H.264 and AAC
  int frame_width = 0;
  int frame_height = 0;
  int picture_width = 0;
  int picture_height = 0;
  bool fps60 = false;
  bool lossless = false;  // H.264 in RGB, lossless (FFV1 always is)
};
VideoFormat VideoFormatFor(const Options& options);

// ffmpeg's filter chain from indexed frames of the input's size to the video's frames: a whole
// blow-up (the smallest at least the picture), smoothed down to the picture where it does not fit
// exactly, the colours, the bars.
std::string VideoFilter(const VideoFormat& format, int input_width, int input_height);

// A frame as ffmpeg reads it: the palette indices followed by the 256 colours, 4 bytes each
// (blue, green, red, 255).
void VideoInputFrame(const uint8_t* pixels, int width, int height, const uint8_t* dac,
                     std::vector<uint8_t>& out);

// Whether refresh `index` is a frame of the video whose first frame is refresh `first`: every
// refresh at the display's rate; at 60 a second, the refresh on screen when each frame is due.
bool IsVideoFrame(bool fps60, uint64_t first, uint64_t index);

// The ffmpeg program on PATH, if there is one (an executable regular file; a folder of that name
// is passed over).
std::optional<std::filesystem::path> FindFfmpeg();
// ffprobe beside `ffmpeg` (they come together), else on PATH.
std::optional<std::filesystem::path> FindFfprobe(const std::filesystem::path& ffmpeg);

// Whether the video can be written where `output` says: not a folder, in a folder that exists and
// takes a new file. False with a one-line reason.
bool CheckVideoOutput(const std::filesystem::path& output, std::string& error);

class TemporaryFileMark;

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder();  // kills an ffmpeg still running: a video not finished is not made
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Gets ready to write the picture into `work_dir`; ffmpeg starts with the first frame. Refuses
  // an `output` that exists (unless `force`) or that another run is writing: the unfinished file
  // beside it is made and locked now, and removed unless the video is finished.
  bool Start(const std::filesystem::path& ffmpeg, const std::filesystem::path& output,
             const VideoFormat& format, const std::filesystem::path& work_dir, bool force,
             std::string& error);
  const VideoFormat& format() const { return format_; }
  // One frame from VideoInputFrame, of `width` x `height` pixels. In one thread at a time.
  bool WriteFrame(const std::vector<uint8_t>& frame, int width, int height, std::string& error);
  uint64_t FramesWritten() const { return frames_; }
  // Ends the picture stream and writes `output`, with the sound from `wav` (if any) starting at
  // `audio_start_sample`. The file appears under its name only when whole; an ffmpeg that exits
  // without writing it is a failure.
  bool Finish(const std::optional<std::filesystem::path>& wav, uint64_t audio_start_sample,
              std::string& error);
  // Ends ffmpeg at once (any thread; frames still being written then fail): no video is made.
  void Kill();

 private:
  bool StartSegment(int width, int height, std::string& error);
  void EndSegment();  // its ffmpeg finishes by itself
  // Waits for the pieces' ffmpegs but the last `leave_running`; false when one failed.
  bool WaitForSegments(std::string& error, size_t leave_running = 0);
  void ReleaseUnfinished();  // removes the unfinished file unless it became the video

  VideoFormat format_;
  std::filesystem::path ffmpeg_;
  std::filesystem::path output_;
  std::filesystem::path work_dir_;
  bool force_ = false;
  std::filesystem::path unfinished_;
  int unfinished_fd_ = -1;  // holds the lock on it
  std::unique_ptr<TemporaryFileMark> unfinished_mark_;
  bool renamed_ = false;
  std::vector<std::filesystem::path> segments_;  // the picture's pieces, in order
  int pipe_fd_ = -1;                             // to the last piece's ffmpeg
  int input_width_ = 0;
  int input_height_ = 0;
  uint64_t frames_ = 0;
  std::mutex children_mutex_;
  std::vector<pid_t> children_;  // the pieces' ffmpegs not yet waited for
};

}  // namespace hosts
