// The record-folder checks of RecordingChecks.h.
#include "tests/e2e/RecordingChecks.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/Files.h"
#include "tools/art/PngIo.h"

namespace e2e {

namespace fs = std::filesystem;
using testsupport::ReadBytes;

// Looks at the folder's own entries, not into subfolders. An empty result means nothing was wrong.
std::vector<std::string> FrameProblems(const fs::path& dir, bool tmp_allowed) {
  std::vector<std::string> problems;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Has to come before the name checks: a test may link frame-000100.png.tmp to /dev/full, and
    // that link would otherwise count as left behind.
    if (entry.is_symlink()) continue;
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".tmp" && !tmp_allowed) {
      problems.push_back(name + " left behind");
    }
    if (entry.path().extension() == ".png" && entry.is_regular_file()) {
      art::PngImage image;
      std::string error;
      if (!art::ReadPng(entry.path(), image, error)) problems.push_back(error);
    }
  }
  return problems;
}

std::optional<WavSizes> ReadWavSizes(const fs::path& path) {
  const std::vector<uint8_t> wav = ReadBytes(path);
  // The reads below reach byte 43, so a shorter file has no sizes to give.
  if (wav.size() < 44) return std::nullopt;
  auto u32 = [&](size_t at) {
    return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
           uint32_t(wav[at + 3]) << 24;
  };
  WavSizes sizes;
  sizes.claimed = u32(40);
  sizes.held = wav.size() - 44;
  // The RIFF size leaves out the file's first 8 bytes: 1000 sample bytes make a file of 1044 and a
  // RIFF size of 1036.
  sizes.riff_agrees = u32(4) == sizes.claimed + 36;
  return sizes;
}

std::vector<std::string> GrowingFileProblems(const fs::path& dir, const std::string& suffix,
                                             bool exact_wav) {
  std::vector<std::string> problems;
  const fs::path wav_path = dir / ("audio.wav" + suffix);
  // is_regular_file follows links, hence the second test. A file that does not exist is passed
  // over and is no problem.
  if (fs::is_regular_file(wav_path) && !fs::is_symlink(wav_path)) {
    const std::optional<WavSizes> sizes = ReadWavSizes(wav_path);
    const bool agrees = sizes && sizes->riff_agrees && sizes->claimed % 4 == 0 &&
                        (exact_wav ? sizes->claimed == sizes->held : sizes->claimed <= sizes->held);
    if (!agrees) {
      problems.push_back(wav_path.filename().string() + ": its header does not agree with its " +
                         std::to_string(fs::file_size(wav_path)) + " bytes");
    }
  }
  const fs::path trace_path = dir / ("trace.txt" + suffix);
  if (fs::is_regular_file(trace_path) && !fs::is_symlink(trace_path)) {
    const std::vector<uint8_t> trace = ReadBytes(trace_path);
    // An empty trace passes, since it has no line to be cut.
    if (!trace.empty() && trace.back() != '\n') {
      problems.push_back(trace_path.filename().string() + ": ends inside a line");
    }
  }
  return problems;
}

// Counts newlines, so a last line still being written is left out. A missing file or a pipe gives
// 0 instead of an exception or a wait.
size_t CountLines(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return 0;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Watches the folder, which must exist, rather than trace.txt, which the run may not have created
// yet.
TraceWatch::TraceWatch(const fs::path& dir) : trace_(dir / "trace.txt") {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MODIFY) < 0) {
    throw std::runtime_error("inotify on " + dir.string());
  }
}

TraceWatch::~TraceWatch() {
  if (fd_ >= 0) close(fd_);
}

// Counted afresh from the file at each call, so it does not matter how many changes one inotify
// event stands for.
size_t TraceWatch::Lines() const { return CountLines(trace_); }

}  // namespace e2e
