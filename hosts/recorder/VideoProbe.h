// A finished video read back with ffprobe: what its streams hold (frame size, frame rate,
// codecs, sound) and how long and how big the file is, checked against what was encoded and
// told in one line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/recorder/VideoEncoder.h"

namespace hosts {

struct VideoFacts {
  std::string video_codec;  // ffprobe's names: h264, ffv1
  int width = 0;
  int height = 0;
  double frame_rate = 0;    // frames a second
  std::string audio_codec;  // empty without sound
  int sample_rate = 0;
  int channels = 0;
  std::optional<double> duration;  // seconds, when the container tells
  uintmax_t bytes = 0;
};

// Parses ffprobe's key=value report of the streams and the container; false when it holds no
// video stream.
bool ParseVideoFacts(const std::string& report, VideoFacts& facts);

// Reads `file` back. False with a reason when ffprobe cannot read it.
bool ProbeVideo(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                VideoFacts& facts, std::string& error);

// What differs from the video that was made (`frames` frames of `format`, with `sound` or
// without); empty when nothing does.
std::string VideoMismatch(const VideoFacts& facts, const VideoFormat& format, uint64_t frames,
                          bool sound);

// "show.mp4: 1600x1200 H.264 at 70.086 frames a second, AAC sound at 44.1 kHz in 2 channels,
// 4:35.775, 293.9 MB (293853032 bytes)"
std::string VideoReport(const std::filesystem::path& file, const VideoFacts& facts);

}  // namespace hosts
