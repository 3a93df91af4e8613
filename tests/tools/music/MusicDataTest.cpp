// The two generated modules as the presentation will meet them: what libxmp reads from them (the
// order list the scenes count on, tempo 125 and speed 6 throughout the main song, no jumps), how
// they sound at the shared mix settings (peaks below -1 dBFS, no silent order, no DC, the finale's
// wrap as loud as the rest), and that the generator writes the same bytes every time.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xmp.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MixSettings.h"
#include "tools/s3m/Render.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> DataFile(const char* name) {
  return ReadFile(std::string(QUORVINT_DATA_DIR) + "/" + name);
}

// libxmp's numbers for the commands that change speed or tempo or leave the pattern early.
constexpr int kFxSpeed = 0xa3, kFxTempo = 0xab, kFxJump = 0x0b, kFxBreak = 0x0d, kFxLoop = 0x0e;

struct Loaded {
  xmp_context context = xmp_create_context();
  int result = -1;
  explicit Loaded(std::vector<uint8_t> image)
      : result(
            xmp_load_module_from_memory(context, image.data(), static_cast<long>(image.size()))) {}
  ~Loaded() {
    if (result == 0) xmp_release_module(context);
    xmp_free_context(context);
  }
  const xmp_module& Module() {
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    return *info.mod;
  }
};

void ExpectHeader(const std::vector<uint8_t>& image) {
  ASSERT_GT(image.size(), 96u);
  EXPECT_EQ(std::string("SCRM"), std::string(image.begin() + 44, image.begin() + 48));
  EXPECT_EQ(16, image[29]);
}

TEST(MusicData, MainSongPlaysStraightThroughAtOneTempo) {
  const std::vector<uint8_t> image = DataFile("quorvint.s3m");
  ExpectHeader(image);
  Loaded loaded(image);
  ASSERT_EQ(0, loaded.result);
  const xmp_module& mod = loaded.Module();
  EXPECT_EQ(125, mod.bpm);
  EXPECT_EQ(6, mod.spd);
  EXPECT_GE(mod.chn, 8);
  // Every entry a pattern (no skip or end markers), so the order index counts straight up to the
  // last entry and wraps to 0.
  ASSERT_GE(mod.len, 33);
  for (int i = 0; i < mod.len; ++i) EXPECT_LT(mod.xxo[i], mod.pat) << "order " << i;
  for (int i = 0; i < mod.smp; ++i)
    EXPECT_TRUE(mod.xxs[i].flg & XMP_SAMPLE_16BIT) << "sample " << i;
  for (int p = 0; p < mod.pat; ++p) {
    for (int c = 0; c < mod.chn; ++c) {
      const xmp_track& track = *mod.xxt[mod.xxp[p]->index[c]];
      for (int r = 0; r < track.rows; ++r) {
        const xmp_event& e = track.event[r];
        for (const auto& [fx, param] : {std::pair{e.fxt, e.fxp}, std::pair{e.f2t, e.f2p}}) {
          SCOPED_TRACE(testing::Message() << "pattern " << p << " channel " << c << " row " << r);
          EXPECT_NE(kFxJump, fx);
          EXPECT_NE(kFxBreak, fx);
          EXPECT_FALSE(fx == kFxLoop && (param & 0xF0) == 0x60) << "pattern loop";
          EXPECT_FALSE(fx == kFxSpeed && param != 6) << "speed " << int{param};
          EXPECT_FALSE(fx == kFxTempo && param != 125) << "tempo " << int{param};
        }
      }
    }
  }
}

void ExpectSoundLevels(const s3m::Rendering& rendering) {
  const s3m::Level whole = s3m::Measure(rendering);
  EXPECT_LT(whole.peak_dbfs, -1.0);
  EXPECT_GT(whole.rms_dbfs, -22.0);
  for (const s3m::OrderSpan& span : rendering.orders) {
    EXPECT_GT(s3m::Measure(rendering, span.first_frame, span.frame_count).rms_dbfs, -36.0)
        << "order " << span.order << " is nearly silent";
  }
  // No stretch of two seconds falls silent, and neither side carries a DC offset.
  const size_t window = 2 * kMixRateHz;
  for (size_t first = 0; first + window <= rendering.FrameCount(); first += window / 2) {
    EXPECT_GT(s3m::Measure(rendering, first, window).rms_dbfs, -45.0) << "at frame " << first;
  }
  for (int side = 0; side < 2; ++side) {
    double sum = 0.0;
    for (size_t i = side; i < rendering.frames.size(); i += 2) sum += rendering.frames[i];
    EXPECT_LT(std::fabs(sum / rendering.FrameCount()), 32768.0 * 0.001) << "side " << side;
  }
}

TEST(MusicData, MainSongPassesEverySceneChangeAndSoundsClean) {
  const s3m::Rendering rendering = s3m::Render(DataFile("quorvint.s3m"));
  ASSERT_EQ("", rendering.error);
  EXPECT_TRUE(rendering.wrapped);
  EXPECT_EQ(125, rendering.min_bpm);
  EXPECT_EQ(125, rendering.max_bpm);
  EXPECT_EQ(6, rendering.min_speed);
  EXPECT_EQ(6, rendering.max_speed);
  // The order index as played: 0, 1, 2, ... up to the last order, each once, so 4, 8, 12, 16, 20,
  // 22, 24, 26, 28, 30 and 32 come in this order before the wrap.
  ASSERT_EQ(static_cast<size_t>(rendering.order_count), rendering.orders.size());
  for (size_t i = 0; i < rendering.orders.size(); ++i) {
    EXPECT_EQ(static_cast<int>(i), rendering.orders[i].order);
    EXPECT_EQ(static_cast<size_t>(64 * 6 * kMixRateHz / 50), rendering.orders[i].frame_count)
        << "order " << i << " is not 64 rows at speed 6, tempo 125";
  }
  ExpectSoundLevels(rendering);
}

TEST(MusicData, FinaleLoopsWithoutAGap) {
  const std::vector<uint8_t> image = DataFile("dravok.s3m");
  ExpectHeader(image);
  {
    Loaded loaded(image);
    ASSERT_EQ(0, loaded.result);
    EXPECT_GE(loaded.Module().chn, 8);
  }
  const s3m::Rendering pass = s3m::Render(image);
  ASSERT_EQ("", pass.error);
  EXPECT_TRUE(pass.wrapped);
  ExpectSoundLevels(pass);
  // Played on past the wrap, the seconds after it are about as loud as the seconds before it.
  const int seconds = static_cast<int>(pass.FrameCount() / kMixRateHz) + 10;
  const s3m::Rendering looped = s3m::Render(image, seconds);
  const size_t wrap = pass.FrameCount(), span = 2 * kMixRateHz;
  const double before = s3m::Measure(looped, wrap - span, span).rms_dbfs;
  const double after = s3m::Measure(looped, wrap, span).rms_dbfs;
  EXPECT_NEAR(before, after, 6.0);
  EXPECT_LT(s3m::Measure(looped).peak_dbfs, -1.0);
}

TEST(MusicData, GeneratorWritesTheSameBytesEveryRun) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quorvint-music-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string command =
      std::string(QUORVINT_BIN_DIR) + "/quorvint-make-music " + dir.string();
  ASSERT_EQ(0, std::system(command.c_str()));
  for (const char* name : {"quorvint.s3m", "dravok.s3m"}) {
    const std::vector<uint8_t> again = ReadFile((dir / name).string());
    EXPECT_FALSE(again.empty()) << name;
    EXPECT_TRUE(again == DataFile(name)) << name << " differs from the build's copy";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
