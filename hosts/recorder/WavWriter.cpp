// The WAV writer: a 44-byte RIFF header, then the samples in little-endian order; the header is
// written in place with pwrite after the samples before it have been flushed.
#include "hosts/recorder/WavWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "hosts/recorder/GrowingFile.h"

namespace hosts {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

std::string Reason() { return std::strerror(errno); }

}  // namespace

WavWriter::~WavWriter() {
  if (file_ != nullptr) {
    std::string ignored;
    Close(ignored);
  }
}

bool WavWriter::Open(const std::filesystem::path& path, uint32_t rate, std::string& error,
                     int flags) {
  path_ = path;
  rate_ = rate;
  frames_ = 0;
  frames_at_header_ = 0;
  const int fd = OpenForWriting(path, flags, regular_);
  file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (file_ == nullptr) {
    error = "cannot write " + path.string() + ": " + Reason();
    if (fd >= 0) close(fd);
    return false;
  }
  if (regular_) mark_ = GrowingFileMark(path);
  // The header's place, then its contents written over it.
  const uint8_t room[44] = {};
  if (std::fwrite(room, 1, sizeof room, file_) != sizeof room) {
    error = "cannot write " + path.string() + ": " + Reason();
    return false;
  }
  return WriteHeader(error);
}

bool WavWriter::WriteHeader(std::string& error) {
  // Sizes beyond 4 GiB cannot be told; a whole run holds far less.
  const uint64_t data_bytes64 = frames_ * 4;
  const uint32_t data_bytes =
      data_bytes64 > 0xFFFFFFDBull ? 0xFFFFFFDBu : static_cast<uint32_t>(data_bytes64);
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, 36 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, 2);  // channels
  Put32(header + 24, rate_);
  Put32(header + 28, rate_ * 4);
  Put16(header + 32, 4);   // bytes per frame
  Put16(header + 34, 16);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, data_bytes);
  // The samples first, so the header never counts bytes the file does not hold yet.
  if (std::fflush(file_) != 0 || pwrite(fileno(file_), header, 44, 0) != 44) {
    error = "cannot write " + path_.string() + ": " + Reason();
    return false;
  }
  frames_at_header_ = frames_;
  return true;
}

bool WavWriter::Append(const int16_t* frames, uint64_t frame_count, std::string& error) {
  if (frame_count == 0) return true;
  std::vector<uint8_t> bytes(frame_count * 4);
  for (uint64_t i = 0; i < frame_count * 2; ++i) {
    Put16(&bytes[i * 2], static_cast<uint16_t>(frames[i]));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = "cannot write " + path_.string() + ": " + Reason();
    return false;
  }
  frames_ += frame_count;
  return frames_ - frames_at_header_ < rate_ || WriteHeader(error);
}

bool WavWriter::AppendSilence(uint64_t frame_count, std::string& error) {
  const std::vector<int16_t> silence(4096 * 2, 0);
  while (frame_count > 0) {
    const uint64_t step = frame_count < 4096 ? frame_count : 4096;
    if (!Append(silence.data(), step, error)) return false;
    frame_count -= step;
  }
  return true;
}

bool WavWriter::Close(std::string& error, bool unfinished) {
  if (file_ == nullptr) return true;
  bool ok = WriteHeader(error);
  if (std::fclose(file_) != 0 && ok) {
    error = "cannot write " + path_.string() + ": " + Reason();
    ok = false;
  }
  file_ = nullptr;
  mark_.Release();
  if ((!ok || unfinished) && regular_) {
    std::error_code ec;
    std::filesystem::rename(path_, PartialName(path_), ec);
  }
  return ok;
}

void WavWriter::SetAside() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  mark_.Release();
  if (regular_) {
    std::error_code ec;
    std::filesystem::rename(path_, PartialName(path_), ec);
  }
}

}  // namespace hosts
