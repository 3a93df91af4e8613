// Videos made by the real ffmpeg, in each container, from a short range of the show recorded at
// the same time into a record folder: the sound starts with the frame of the refresh it starts in,
// as in the recording. Skipped when ffmpeg is not installed (CI installs it).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "frontend/RecordFormat.h"
#include "tests/e2e/ShowPictures.h"
#include "tests/e2e/ShowRun.h"

namespace e2e {
namespace {

using testsupport::ChildResult;
using testsupport::RunChild;

std::optional<fs::path> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (fs::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// What a tool wrote on its standard output; a failed run fails the test.
std::string Output(const fs::path& program, const std::vector<std::string>& arguments) {
  const ChildResult result = RunChild({program, arguments});
  EXPECT_EQ(result.exit_code, 0) << program << ": " << result.err;
  return result.out;
}

std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The stereo frame at which the music starts: the first that reaches an eighth of the loudest
// of the next tenth of a second (a lossy coder smears a little sound before a sharp start).
std::optional<size_t> MusicStart(const std::vector<int16_t>& samples) {
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  if (first == samples.size()) return std::nullopt;
  int peak = 0;
  for (size_t i = first; i < std::min(samples.size(), first + 9600); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  size_t i = first;
  while (std::abs(static_cast<int>(samples[i])) * 8 < peak) ++i;
  return i / 2;
}

class VideoFiles : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ffmpeg_ = OnPath("ffmpeg");
    ffprobe_ = OnPath("ffprobe");
    if (!ffmpeg_ || !ffprobe_) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    testsupport::WriteDataDir(data_.path());
    video_ = work_ / (std::string("show.") + GetParam());
    // Three seconds from just before the music starts, with the frames beside it.
    const ChildResult result = RunChild(
        {testsupport::BuiltProgram("quorvint"),
         {"--headless", "--data-dir", data_.path().string(), "--record", (work_ / "rec").string(),
          "--video", video_.string(), "--record-from", "3", "--record-to", "6", "--key-at", "7"}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    trace_ = ReadTrace(work_ / "rec" / "trace.txt");
    while (first_ < trace_.size() && trace_[first_].time_us < 3'000'000) ++first_;
  }

  // The times of the video's frames, in seconds.
  std::vector<double> FrameTimes() const {
    std::istringstream lines(
        Output(*ffprobe_, {"-v", "error", "-select_streams", "v", "-show_entries",
                           "frame=best_effort_timestamp_time", "-of", "csv=p=0", video_.string()}));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        times.push_back(std::stod(line));  // side data adds lines of its own
      }
    }
    return times;
  }

  double AudioStartTime() const {
    return std::stod(Output(*ffprobe_, {"-v", "error", "-select_streams", "a", "-show_entries",
                                        "stream=start_time", "-of", "csv=p=0", video_.string()}));
  }

  std::optional<fs::path> ffmpeg_, ffprobe_;
  TempDir data_, work_;
  fs::path video_;
  Trace trace_;
  size_t first_ = 0;  // the first recorded refresh
};

TEST_P(VideoFiles, SoundStartsWithTheFrameItStartsIn) {
  // In the recording: the music starts within the refresh before the title picture is shown.
  const std::vector<uint8_t> wav = ReadBytes(work_ / "rec" / "audio.wav");
  const std::optional<size_t> start = MusicStart(Samples(std::string(wav.begin() + 44, wav.end())));
  ASSERT_TRUE(start);
  size_t refresh = 0;
  while (frontend::RefreshFirstSample(refresh + 1) <= *start) ++refresh;
  const std::vector<int> scenes = TellScenes(trace_, ShowData());
  ASSERT_GT(refresh, first_);
  EXPECT_EQ(scenes[refresh], 1);
  EXPECT_EQ(scenes[refresh + 1], 2);
  const double into_refresh =
      (static_cast<double>(*start) - static_cast<double>(frontend::RefreshFirstSample(refresh))) /
      48000;

  // In the video: as far into that refresh's frame, to a millisecond.
  const std::vector<double> frames = FrameTimes();
  ASSERT_GT(frames.size(), refresh - first_);
  const std::optional<size_t> heard = MusicStart(Samples(
      Output(*ffmpeg_, {"-v", "error", "-i", video_.string(), "-map", "0:a", "-f", "s16le", "-"})));
  ASSERT_TRUE(heard);
  const double heard_at = AudioStartTime() + static_cast<double>(*heard) / 48000;
  const double into_frame = heard_at - frames[refresh - first_];
  EXPECT_NEAR(into_frame, into_refresh, 0.001) << GetParam();
  RecordProperty("music_start_offset_ms", std::to_string((into_frame - into_refresh) * 1000));
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoFiles, ::testing::Values("mp4", "mkv"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace e2e
