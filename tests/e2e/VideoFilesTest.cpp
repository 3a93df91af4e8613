// Videos made by the real ffmpeg from a short range of the show, recorded at the same time into a
// record folder, in each container and form: the program's report of the file agrees with the
// file, which holds the frames of the range at the frame rate asked for; a still frame decodes to
// the PNG of its refresh (exactly for the lossless forms); the sound starts with the frame of the
// refresh it starts in, as in the recording. Skipped when ffmpeg is not installed (CI installs
// it).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "hosts/common/RecordFormat.h"
#include "tests/e2e/ShowPictures.h"
#include "tests/e2e/ShowRun.h"
#include "tools/art/PngIo.h"

namespace e2e {
namespace {

using testsupport::ChildResult;
using testsupport::RunChild;
using testsupport::TempDir;

constexpr uint64_t kFrom = 3'000'000;  // µs: the range, from just before the music starts
constexpr uint64_t kTo = 6'000'000;

struct VideoKind {
  const char* name;
  const char* file;
  std::vector<std::string> options;
  const char* report;  // the codecs and rate as the program tells them
  bool exact;          // lossless: a frame decodes to its PNG's colours exactly
  bool fps60;
};
void PrintTo(const VideoKind& k, std::ostream* out) { *out << k.name; }

const VideoKind kKinds[] = {
    {"Mp4", "show.mp4", {}, "1600x1200 H.264 at 70.086 frames a second, AAC sound", false, false},
    {"Mkv", "show.mkv", {}, "1600x1200 FFV1 at 70.086 frames a second, FLAC sound", true, false},
    {"LosslessMp4",
     "show.mp4",
     {"--video-quality", "lossless"},
     "1600x1200 H.264 at 70.086 frames a second, AAC sound",
     true,
     false},
    {"Mp4At60",
     "show.mp4",
     {"--video-fps", "60"},
     "1600x1200 H.264 at 60.000 frames a second, AAC sound",
     false,
     true},
};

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

// The numbers that start the lines of a tool's report (side data adds lines of its own).
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      numbers.push_back(std::stod(line));
    }
  }
  return numbers;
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

class VideoFiles : public ::testing::TestWithParam<VideoKind> {
 protected:
  void SetUp() override {
    ffmpeg_ = OnPath("ffmpeg");
    ffprobe_ = OnPath("ffprobe");
    if (!ffmpeg_ || !ffprobe_) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    testsupport::WriteDataDir(data_.path());
    video_ = work_ / GetParam().file;
    std::vector<std::string> arguments = {"--headless",
                                          "--data-dir",
                                          data_.path().string(),
                                          "--record",
                                          (work_ / "rec").string(),
                                          "--video",
                                          video_.string(),
                                          "--record-from",
                                          "3",
                                          "--record-to",
                                          "6",
                                          "--key-at",
                                          "7"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    run_ = RunChild({testsupport::BuiltProgram("quorvint"), arguments});
    ASSERT_EQ(run_.exit_code, 0) << run_.err;
    trace_ = ReadTrace(work_ / "rec" / "trace.txt");
    while (first_ < trace_.size() && trace_[first_].time_us < kFrom) ++first_;
    end_ = first_;
    while (end_ < trace_.size() && trace_[end_].time_us < kTo) ++end_;
  }

  std::string Probe(const std::vector<std::string>& what) const {
    std::vector<std::string> arguments = {"-v", "error"};
    arguments.insert(arguments.end(), what.begin(), what.end());
    arguments.insert(arguments.end(), {"-of", "csv=p=0", video_.string()});
    return Output(*ffprobe_, arguments);
  }
  // The times of the video's frames, in seconds.
  std::vector<double> FrameTimes() const {
    return Numbers(
        Probe({"-select_streams", "v", "-show_entries", "frame=best_effort_timestamp_time"}));
  }
  // The video's frame `n` as 1600x1200 RGB.
  std::vector<uint8_t> DecodedFrame(size_t n) const {
    const std::string rgb =
        Output(*ffmpeg_, {"-v", "error", "-i", video_.string(), "-vf",
                          "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"});
    return {rgb.begin(), rgb.end()};
  }
  // The recorded PNG of refresh `k`, each pixel blown up 5x6 as the video shows it.
  std::vector<uint8_t> RecordedFrame(size_t k) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", k);
    art::PngImage png;
    std::string error;
    EXPECT_TRUE(art::ReadPng(work_ / "rec" / name, png, error)) << error;
    std::vector<uint8_t> rgb;
    if (png.kind != art::PngKind::kIndexed || png.width != 320 || png.height != 200) return rgb;
    rgb.reserve(1600 * 1200 * 3);
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        const uint8_t* colour = &png.palette[3 * png.pixels[(y / 6) * 320 + x / 5]];
        rgb.insert(rgb.end(), colour, colour + 3);
      }
    }
    return rgb;
  }

  std::optional<fs::path> ffmpeg_, ffprobe_;
  TempDir data_, work_;
  fs::path video_;
  ChildResult run_;
  Trace trace_;
  size_t first_ = 0;  // the first recorded refresh
  size_t end_ = 0;    // the one after the last
};

TEST_P(VideoFiles, SaysWhatItWroteAndTheFileHoldsIt) {
  // The refreshes of the range; at 60 a second, the frames due while they are on screen.
  const uint64_t refreshes = end_ - first_;
  const uint64_t frames = GetParam().fps60 ? (refreshes * 1796 * 60 + 125874) / 125875 : refreshes;
  const double rate = GetParam().fps60 ? 60.0 : 125875.0 / 1796;
  EXPECT_EQ(FrameTimes().size(), frames);
  EXPECT_EQ(Probe({"-select_streams", "v", "-show_entries", "stream=width,height"}), "1600,1200\n");
  const double duration = Numbers(Probe({"-show_entries", "format=duration"})).at(0);
  EXPECT_NEAR(duration, static_cast<double>(frames) / rate, 0.002);

  // One line says so: what the streams are, how long, how big. (A slow run has progress lines
  // before it.)
  std::vector<std::string> said;
  for (const std::string& line : run_.ErrLines()) {
    if (line.rfind("quorvint: scene ", 0) != 0 && line.rfind("quorvint: starting", 0) != 0) {
      said.push_back(line);
    }
  }
  ASSERT_EQ(said.size(), 1u) << run_.err;
  EXPECT_EQ(said[0].rfind("quorvint: wrote " + video_.string() + ": " + GetParam().report, 0), 0u)
      << said[0];
  EXPECT_NE(said[0].find(" at 44.1 kHz in 2 channels, "), std::string::npos) << said[0];
  char length[32];
  std::snprintf(length, sizeof length, "0:%06.3f, ", duration);
  EXPECT_NE(said[0].find(length), std::string::npos) << said[0] << " (" << length << ")";
  EXPECT_NE(said[0].find("(" + std::to_string(fs::file_size(video_)) + " bytes)"),
            std::string::npos)
      << said[0];
}

TEST_P(VideoFiles, AStillFrameDecodesToItsRefresh) {
  // A run of refreshes showing the same picture (the title picture before its band begins).
  size_t still = first_;
  size_t run = 1;
  for (size_t k = first_ + 1; k < end_ && run < 8; ++k) {
    const bool same = trace_[k].screen_hash == trace_[k - 1].screen_hash &&
                      trace_[k].palette_hash == trace_[k - 1].palette_hash;
    run = same ? run + 1 : 1;
    still = k;
  }
  ASSERT_EQ(run, 8u) << "no still picture in the range";
  // The frame due within it (at 60 a second, the frames lag the refreshes by up to one).
  const size_t k = still - 3;
  const size_t n = GetParam().fps60
                       ? static_cast<size_t>(static_cast<double>(k - first_) * 1796 * 60 / 125875)
                       : k - first_;
  const std::vector<uint8_t> decoded = DecodedFrame(n);
  const std::vector<uint8_t> recorded = RecordedFrame(k);
  ASSERT_EQ(decoded.size(), recorded.size());
  if (GetParam().exact) {
    EXPECT_TRUE(decoded == recorded) << "refresh " << k;
    return;
  }
  // Compared in brightness: 4:2:0 halves the colour's resolution, and at the edges of the
  // pixels that costs more than the coding does.
  double error = 0;
  for (size_t i = 0; i < decoded.size(); i += 3) {
    const auto luma = [](const uint8_t* rgb) {
      return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    };
    const double d = luma(&decoded[i]) - luma(&recorded[i]);
    error += d * d;
  }
  const double psnr = 10 * std::log10(255.0 * 255.0 * (decoded.size() / 3) / std::max(error, 1.0));
  EXPECT_GT(psnr, 40.0) << "refresh " << k;
  RecordProperty("still_frame_luma_psnr_db", std::to_string(psnr));
}

TEST_P(VideoFiles, SoundStartsWithTheFrameItStartsIn) {
  // In the recording: the music starts within the refresh before the title picture is shown.
  const std::vector<uint8_t> wav = ReadBytes(work_ / "rec" / "audio.wav");
  const std::optional<size_t> start = MusicStart(Samples(std::string(wav.begin() + 44, wav.end())));
  ASSERT_TRUE(start);
  size_t refresh = 0;
  while (hosts::RefreshFirstSample(refresh + 1) <= *start) ++refresh;
  const std::vector<int> scenes = TellScenes(trace_, ShowData());
  ASSERT_GT(refresh, first_);
  EXPECT_EQ(scenes[refresh], 1);
  EXPECT_EQ(scenes[refresh + 1], 2);
  // As far into the video as into the recording from its first refresh, at either frame rate.
  const double expected =
      (static_cast<double>(*start) - static_cast<double>(hosts::RefreshFirstSample(first_))) /
      machine::kAudioRate;

  const std::vector<double> frames = FrameTimes();
  ASSERT_FALSE(frames.empty());
  const std::optional<size_t> heard = MusicStart(Samples(
      Output(*ffmpeg_, {"-v", "error", "-i", video_.string(), "-map", "0:a", "-f", "s16le", "-"})));
  ASSERT_TRUE(heard);
  const double audio_start =
      Numbers(Probe({"-select_streams", "a", "-show_entries", "stream=start_time"})).at(0);
  const double heard_at =
      audio_start + static_cast<double>(*heard) / machine::kAudioRate - frames[0];
  EXPECT_NEAR(heard_at, expected, 0.001);
  RecordProperty("music_start_offset_ms", std::to_string((heard_at - expected) * 1000));
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoFiles, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The pieces (the show's frames, then the closing text's larger ones) are joined whatever the
// scratch folder's path holds: a line break in TMPDIR is no line of ffmpeg's list of pieces.
TEST(VideoScratch, ALineBreakInTmpdirIsNoProblem) {
  if (!OnPath("ffmpeg") || !OnPath("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir data, work;
  testsupport::WriteDataDir(data.path());
  const fs::path tmp = work / "scratch\nhere";
  fs::create_directories(tmp);
  const ChildResult run = RunChild(
      {testsupport::BuiltProgram("quorvint"),
       {"--headless", "--data-dir", data.path().string(), "--video", (work / "show.mp4").string(),
        "--video-size", "320x240", "--key-at", "0.5", "--quiet"},
       {"TMPDIR=" + tmp.string()}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(work / "show.mp4"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace e2e
