// Whole headless runs through the recorder's library on the virtual clock, on a small fixture
// data directory: two runs give the same trace and the same frame files whatever the encoder's
// thread count; the frame range, the audio's length in step with the refreshes, the default end,
// and the failures a run or a recording can meet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "hosts/cli/Options.h"
#include "hosts/cli/RunSetup.h"
#include "hosts/common/RecordFormat.h"
#include "hosts/common/ShowData.h"
#include "hosts/common/ShowMap.h"
#include "hosts/recorder/Headless.h"
#include "tests/support/Files.h"
#include "tests/support/ShowFixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a trace line tells.
hosts::RefreshFacts Facts(const std::string& line) {
  hosts::RefreshFacts facts;
  EXPECT_TRUE(hosts::ReadTraceLine(line, facts)) << line;
  return facts;
}

std::vector<fs::path> FrameFiles(const fs::path& dir) {
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame-", 0) == 0) frames.push_back(entry.path());
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

class HeadlessRun : public ::testing::Test {
 protected:
  HeadlessRun() { testsupport::WriteDataDir(data_.path()); }

  // Each run in a child process of its own: the presentation's program-wide variables start
  // afresh, as they do when the program starts.
  int Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--headless", "--data-dir", data_.path().string()});
    const hosts::CommandLine line = hosts::ParseCommandLine(arguments);
    EXPECT_TRUE(line.ok()) << line.error;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int code = hosts::RunHeadless(line.options);
      std::fflush(nullptr);
      _exit(code);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }

  testsupport::TempDir data_;
  testsupport::TempDir out_;
};

TEST_F(HeadlessRun, TwoRunsRecordTheSameWhateverTheThreadCount) {
  const fs::path one = out_.path() / "one";
  const fs::path two = out_.path() / "two";
  ASSERT_EQ(Run({"--key-at", "order:3", "--record", one.string(), "--jobs", "1"}), 0);
  ASSERT_EQ(Run({"--key-at", "order:3", "--record", two.string(), "--jobs", "6"}), 0);

  const std::vector<std::string> lines = Lines(ReadText(one / "trace.txt"));
  const std::vector<std::string> again = Lines(ReadText(two / "trace.txt"));
  ASSERT_EQ(lines.size(), again.size());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], again[i]);
  ASSERT_GT(lines.size(), 300u);
  // One line per refresh from 0, and the run ended at the key: the last line is at order 3.
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(Facts(lines[i]).frame, i);
  EXPECT_EQ(Facts(lines.back()).order, 3u);
  EXPECT_EQ(Facts(lines.back()).key_hit, 1u);

  const std::vector<fs::path> frames = FrameFiles(one);
  ASSERT_EQ(frames.size(), lines.size());
  EXPECT_EQ(frames.front().filename(), "frame-000000.png");
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(ReadText(frames[i]) == ReadText(two / frames[i].filename())) << frames[i];
  }
  EXPECT_NE(ReadText(one / "console.txt").find("quorvint"), std::string::npos);
  EXPECT_EQ(ReadText(one / "console.txt"), ReadText(two / "console.txt"));
  EXPECT_TRUE(ReadText(one / "audio.wav") == ReadText(two / "audio.wav"));
}

TEST_F(HeadlessRun, AudioRunsInStepWithTheRefreshes) {
  ASSERT_EQ(Run({"--key-at", "order:3", "--record", out_.path().string()}), 0);
  const std::vector<std::string> lines = Lines(ReadText(out_.path() / "trace.txt"));
  const std::string wav = ReadText(out_.path() / "audio.wav");
  ASSERT_GT(wav.size(), 44u);
  const uint64_t frames = (wav.size() - 44) / 4;
  // The sound reaches from time 0 to the last refresh the run showed, within one refresh.
  const uint64_t last = lines.size() - 1;
  EXPECT_GE(frames, hosts::RefreshFirstSample(last));
  EXPECT_LE(frames, hosts::RefreshFirstSample(last + 2));
  // Before the music starts the file holds silence; the square wave is heard later.
  EXPECT_TRUE(wav.substr(44, 4000) == std::string(4000, '\0'));
  EXPECT_FALSE(wav.substr(wav.size() - 40000) == std::string(40000, '\0'));
}

TEST_F(HeadlessRun, FrameRangeLimitsFramesNotTheTrace) {
  ASSERT_EQ(Run({"--key-at", "order:3", "--record", out_.path().string(), "--record-from", "1",
                 "--record-to", "order:2"}),
            0);
  const std::vector<std::string> lines = Lines(ReadText(out_.path() / "trace.txt"));
  const std::vector<fs::path> frames = FrameFiles(out_.path());
  ASSERT_FALSE(frames.empty());
  // From the first refresh at 1 s or later up to, not including, the first one at order 2.
  size_t first = 0;
  while (Facts(lines[first]).time_us < 1'000'000) ++first;
  size_t end = first;
  while (Facts(lines[end]).order != 2) ++end;
  ASSERT_EQ(frames.size(), end - first);
  EXPECT_EQ(frames.front().filename(), hosts::FrameFileName(first));
  EXPECT_GT(lines.size(), end);
}

TEST_F(HeadlessRun, EndsByItselfWithoutKeys) {
  // 10 s after the second module is opened the key comes; the closing text is printed.
  ASSERT_EQ(Run({"--sound", "off", "--record", out_.path().string()}), 0);
  EXPECT_NE(ReadText(out_.path() / "console.txt").find("quorvint"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_.path() / "audio.wav"));  // the silent driver plays nothing
  // The time limit's key ends it earlier.
  testsupport::TempDir limited;
  ASSERT_EQ(Run({"--time-limit", "5", "--record", limited.path().string()}), 0);
  const std::vector<std::string> lines = Lines(ReadText(limited.path() / "trace.txt"));
  EXPECT_LT(Facts(lines.back()).time_us, 5'100'000u);
}

TEST_F(HeadlessRun, RecordingFailuresEndTheRunCleanly) {
  // A folder that cannot be made: nothing runs.
  const fs::path file = out_.path() / "a-file";
  testsupport::WriteBytes(file, {1});
  EXPECT_EQ(Run({"--key-at", "order:3", "--record", file.string()}), hosts::kFailureExit);

  // A frame that cannot be written halfway: the run stops, the frames before it stay, and no
  // partly written file is left.
  const fs::path dir = out_.path() / "blocked";
  fs::create_directories(dir / "frame-000040.png" / "in-the-way");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--key-at", "order:3", "--record", dir.string()}), hosts::kFailureExit);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
  EXPECT_NE(errors.find("frame-000040.png"), std::string::npos) << errors;
  EXPECT_TRUE(fs::exists(dir / "frame-000039.png"));
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  EXPECT_LT(Lines(ReadText(dir / "trace.txt")).size(), 200u);  // stopped well before the key
}

TEST_F(HeadlessRun, AMissingModuleStopsTheRunBeforeTheShow) {
  fs::remove(data_.path() / "quorvint.s3m");
  testing::internal::CaptureStderr();
  const int code = Run({"--key-at", "order:3"});
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, hosts::kFailureExit);
  EXPECT_NE(errors.find("cannot start the show: no quorvint.s3m in "), std::string::npos) << errors;
  EXPECT_EQ(errors.find("missing"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("quorvint.dat"), std::string::npos) << errors;
}

// The show map only tells the progress line its total: a recording is the same, byte for byte,
// whether the map was found beside the data (here a made-up one, to show that nothing else reads
// it) or surveyed.
TEST_F(HeadlessRun, ARecordingIsTheSameWhereverItsShowMapCameFrom) {
  const fs::path surveyed = out_.path() / "surveyed";
  const fs::path kept = out_.path() / "kept";
  ASSERT_EQ(Run({"--key-at", "order:3", "--record", surveyed.string(), "--record-to", "5"}), 0);
  hosts::DataDirChoice data;
  data.dir = data_.path();
  const uint64_t key = hosts::ShowMapKey(
      hosts::MachineSetup(hosts::Options{}, machine::ClockKind::kVirtual, data, true));
  hosts::ShowMap made_up;
  made_up.end_ns = 99 * testsupport::kSecond;
  made_up.known = true;
  const std::string maps = hosts::WithShowMap("", key, made_up);
  testsupport::WriteBytes(data_ / hosts::kShowMapsFileName, {maps.begin(), maps.end()});
  ASSERT_EQ(Run({"--key-at", "order:3", "--record", kept.string(), "--record-to", "5"}), 0);
  for (const char* name : {"trace.txt", "audio.wav", "console.txt", "frame-000100.png"}) {
    EXPECT_FALSE(ReadText(surveyed / name).empty()) << name;
    EXPECT_TRUE(ReadText(surveyed / name) == ReadText(kept / name)) << name;
  }
}

}  // namespace
