// What the reliability tests look at in a record folder after a run that did not end well: the
// frames (no .tmp left, every PNG whole), the files that grow during a run (a WAV header that
// claims no more than the file holds, a trace that ends with a line), and a watch that tells the
// test how far a running recording has got by the lines of its trace.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A .tmp file, or a PNG that does not read whole. Links (a test's /dev/full) are passed over.
std::vector<std::string> FrameProblems(const std::filesystem::path& dir, bool tmp_allowed = false);

// The sample bytes a WAV file's header claims, and how many it holds; nullopt when it is no WAV.
struct WavSizes {
  uint64_t claimed = 0;      // the data chunk's size
  uint64_t held = 0;         // the bytes after the 44-byte header
  bool riff_agrees = false;  // the RIFF size is the data chunk's plus 36
};
std::optional<WavSizes> ReadWavSizes(const std::filesystem::path& path);

// A WAV whose header does not agree with its length, a trace that ends inside a line, for the
// regular files of these names in `dir` (with `suffix`, say ".partial"). With `exact_wav` false a
// header that claims less than the file holds passes (it is brought up to date at intervals).
std::vector<std::string> GrowingFileProblems(const std::filesystem::path& dir,
                                             const std::string& suffix = "", bool exact_wav = true);

size_t CountLines(const std::filesystem::path& path);

// Watches a record folder for its trace.txt to grow (inotify): Fd() goes to Child::Read as an
// extra descriptor, and Lines() reads how many lines the trace has so far.
class TraceWatch {
 public:
  explicit TraceWatch(const std::filesystem::path& dir);
  ~TraceWatch();
  TraceWatch(const TraceWatch&) = delete;
  TraceWatch& operator=(const TraceWatch&) = delete;
  int Fd() const { return fd_; }
  size_t Lines() const;

 private:
  std::filesystem::path trace_;
  int fd_ = -1;
};

}  // namespace e2e
