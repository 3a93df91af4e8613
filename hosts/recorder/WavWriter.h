// A 16-bit PCM stereo WAV file at the card's rate, written as the frames come. The header is valid
// from the start (it says no data yet) and is brought up to date every second of sound and when the
// file is closed, so a run that stops early, however it stops, leaves a file that claims nothing it
// does not hold and that a reader plays up to the last update. While open, the file is marked in
// Leftovers: a signal that ends the process sets it aside as NAME.partial.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hosts/posix/Leftovers.h"

namespace hosts {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::filesystem::path& path, uint32_t rate, std::string& error, int flags = 0);
  bool IsOpen() const { return file_ != nullptr; }
  // Interleaved left/right frames.
  bool Append(const int16_t* frames, uint64_t frame_count, std::string& error);
  bool AppendSilence(uint64_t frame_count, std::string& error);
  // Writes the sizes into the header and closes the file; one that cannot be finished is renamed
  // NAME.partial.
  // `unfinished` (a recording cut short): closed whole all the same, and renamed NAME.partial.
  bool Close(std::string& error, bool unfinished = false);
  // Closes the file without its last sizes and renames it NAME.partial (when it is a regular
  // file the writer made).
  void SetAside();

  uint64_t FramesWritten() const { return frames_; }

 private:
  bool WriteHeader(std::string& error);

  std::FILE* file_ = nullptr;
  GrowingFileMark mark_;
  uint64_t frames_at_header_ = 0;
  std::filesystem::path path_;
  uint32_t rate_ = 0;  // as opened
  uint64_t frames_ = 0;
  bool regular_ = false;
};

}  // namespace hosts
