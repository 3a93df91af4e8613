// Reading a video back: ffprobe's "flat" report, one key=value line each
// (streams.stream.N.codec_type="video", format.duration="4.5"), taken apart here.
#include "hosts/recorder/VideoProbe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "hosts/posix/ChildProcess.h"

namespace hosts {
namespace {

// "125875/1796" or "60" as frames a second; 0 when it is neither.
double Rate(const std::string& text) {
  // Without a slash, substr(0, npos) takes the whole text and the denominator is 1, so "60" gives
  // 60; "125875/1796" gives about 70.086.
  const size_t slash = text.find('/');
  const double num = std::atof(text.substr(0, slash).c_str());
  const double den = slash == std::string::npos ? 1 : std::atof(text.substr(slash + 1).c_str());
  // A rate of "0/0" comes out as 0 here instead of dividing by zero.
  return den > 0 ? num / den : 0;
}

// For the report line only: VideoMismatch compares the raw names. A codec not in the table is
// shown as ffprobe spells it.
std::string Shown(const std::string& codec) {
  static const std::map<std::string, std::string> kNames = {
      {"h264", "H.264"}, {"ffv1", "FFV1"}, {"aac", "AAC"}, {"flac", "FLAC"}};
  const auto it = kNames.find(codec);
  return it != kNames.end() ? it->second : codec;
}

}  // namespace

// Fills `facts` without clearing it first, and an empty audio_codec means that no audio stream has
// been taken yet, so the caller must pass a fresh one.
bool ParseVideoFacts(const std::string& report, VideoFacts& facts) {
  // Each stream's fields by its index, then the first video and the first audio stream.
  std::map<std::string, std::map<std::string, std::string>> streams;
  std::map<std::string, std::string> format;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    static const std::string kStream = "streams.stream.";
    if (key.compare(0, kStream.size(), kStream) == 0) {
      // "streams.stream.0.codec_type" splits at this dot into stream "0" and field "codec_type".
      const size_t dot = key.find('.', kStream.size());
      if (dot == std::string::npos) continue;
      streams[key.substr(kStream.size(), dot - kStream.size())][key.substr(dot + 1)] = value;
    } else if (key.compare(0, 7, "format.") == 0) {
      format[key.substr(7)] = value;
    }
  }
  bool video = false;
  for (auto& [index, fields] : streams) {
    // Indexing with [] gives an empty string for a field ffprobe left out, which atoi then reads
    // as 0. Video streams after the first are passed over.
    if (fields["codec_type"] == "video" && !video) {
      video = true;
      facts.video_codec = fields["codec_name"];
      facts.width = std::atoi(fields["width"].c_str());
      facts.height = std::atoi(fields["height"].c_str());
      facts.frame_rate = Rate(fields["r_frame_rate"]);
    } else if (fields["codec_type"] == "audio" && facts.audio_codec.empty()) {
      facts.audio_codec = fields["codec_name"];
      facts.sample_rate = std::atoi(fields["sample_rate"].c_str());
      facts.channels = std::atoi(fields["channels"].c_str());
    }
  }
  const std::string& duration = format["duration"];
  // Left unset otherwise, which makes VideoMismatch skip its length check and VideoReport say the
  // length is unknown.
  if (!duration.empty() && duration != "N/A") facts.duration = std::atof(duration.c_str());
  return video;
}

bool ProbeVideo(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                VideoFacts& facts, std::string& error) {
  std::string report;
  // The absolute path starts with a slash, so a file whose name begins with a dash is not taken
  // for an option.
  const int status = RunProgramReading(
      {ffprobe.string(), "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels:"
       "format=duration",
       "-of", "flat", std::filesystem::absolute(file).string()},
      report);
  // Drops whatever an earlier probe left, as ParseVideoFacts relies on.
  facts = {};
  if (status != 0 || !ParseVideoFacts(report, facts)) {
    error = "cannot read the video " + file.string() + " back with " + ffprobe.string() +
            (status != 0 ? " (exit status " + std::to_string(status) + ")" : ": no picture in it");
    return false;
  }
  // With an error_code the size lookup does not throw, and its failure does not fail the probe.
  std::error_code ec;
  facts.bytes = std::filesystem::file_size(file, ec);
  return true;
}

// The checks run in order and the first difference found is the one told.
std::string VideoMismatch(const VideoFacts& facts, const VideoFormat& format, uint64_t frames,
                          bool sound) {
  const std::string codec = format.ffv1 ? "ffv1" : "h264";
  if (facts.video_codec != codec) return "its picture is " + facts.video_codec + ", not " + codec;
  if (facts.width != format.frame_width || facts.height != format.frame_height) {
    return "its frame is " + std::to_string(facts.width) + "x" + std::to_string(facts.height);
  }
  // A refresh lasts kRefreshNum / kRefreshDen seconds, so the rate is the inverse.
  const double rate = format.fps60 ? 60.0
                                   : static_cast<double>(machine::kRefreshDen) /
                                         static_cast<double>(machine::kRefreshNum);
  if (std::abs(facts.frame_rate - rate) > 0.01) {
    return "it runs at " + std::to_string(facts.frame_rate) + " frames a second";
  }
  // Matroska counts in milliseconds; a frame either way is the slack.
  const double length = static_cast<double>(frames) / rate;
  // At 60 a second the slack is about 0.0187 s: for 600 frames, 10.018 s passes and 10.020 s does
  // not.
  if (facts.duration && std::abs(*facts.duration - length) > 1.0 / rate + 0.002) {
    return "it lasts " + std::to_string(*facts.duration) + " s, not " + std::to_string(length);
  }
  const std::string audio = format.ffv1 ? "flac" : "aac";
  // When no sound was expected, an audio stream in the file is not looked at.
  if (sound && (facts.audio_codec != audio || facts.sample_rate != machine::kAudioRate ||
                facts.channels != 2)) {
    return facts.audio_codec.empty() ? "it has no sound" : "its sound is not " + audio;
  }
  return {};
}

std::string VideoReport(const std::filesystem::path& file, const VideoFacts& f) {
  char text[512];
  std::string sound = "no sound";
  if (!f.audio_codec.empty()) {
    // `text` is used again for the later parts, so each result is copied into a string before the
    // next call overwrites it.
    std::snprintf(text, sizeof text, "%s sound at %g kHz in %d channels",
                  Shown(f.audio_codec).c_str(), f.sample_rate / 1000.0, f.channels);
    sound = text;
  }
  std::string length = "of unknown length";
  if (f.duration) {
    const double seconds = *f.duration;
    // Seconds are padded to two digits before the point: 65.5 gives "1:05.500".
    std::snprintf(text, sizeof text, "%d:%06.3f", static_cast<int>(seconds / 60),
                  seconds - 60 * std::floor(seconds / 60));
    length = text;
  }
  // Megabytes are decimal, so 293853032 bytes show as 293.9 MB.
  std::snprintf(text, sizeof text, "%dx%d %s at %.3f frames a second, %s, %s, %.1f MB (%ju bytes)",
                f.width, f.height, Shown(f.video_codec).c_str(), f.frame_rate, sound.c_str(),
                length.c_str(), static_cast<double>(f.bytes) / 1e6, f.bytes);
  // The path is joined outside the fixed buffer, so its length does not count against the 512
  // bytes.
  return file.string() + ": " + text;
}

}  // namespace hosts
