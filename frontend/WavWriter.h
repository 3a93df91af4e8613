// A 16-bit PCM stereo WAV file at 48 kHz, written as the frames come. The header is valid from the
// start (it says no data yet) and gets its sizes when the file is closed, so a run that stops
// early leaves a file that claims nothing it does not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace frontend {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::filesystem::path& path, uint32_t rate, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // Interleaved left/right frames.
  bool Append(const int16_t* frames, uint64_t frame_count, std::string& error);
  bool AppendSilence(uint64_t frame_count, std::string& error);
  // Writes the sizes into the header and closes the file.
  bool Close(std::string& error);

  uint64_t FramesWritten() const { return frames_; }

 private:
  bool WriteHeader(std::string& error);

  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  uint32_t rate_ = 48000;
  uint64_t frames_ = 0;
};

}  // namespace frontend
