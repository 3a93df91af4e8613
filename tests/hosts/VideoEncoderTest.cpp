// The video's shape from the options (the picture in the frame, the filter chains ffmpeg gets for
// the screen and for the text picture), the frames a 60 Hz video takes from the 70 Hz refreshes,
// and the indexed frame with its palette as ffmpeg reads it.
#include <gtest/gtest.h>

#include <set>

#include "hosts/recorder/VideoEncoder.h"
#include "machine/Machine.h"

namespace {

using hosts::VideoFormat;

VideoFormat FormatOf(const std::vector<std::string>& extra, const char* file = "show.mp4") {
  std::vector<std::string> arguments = {"--headless", "--video", file};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const hosts::CommandLine line = hosts::ParseCommandLine(arguments);
  EXPECT_TRUE(line.ok()) << line.error;
  return hosts::VideoFormatFor(line.options);
}

TEST(VideoFormat, PictureInTheFrameAndItsFilters) {
  const std::string kYuv = ":out_color_matrix=bt709:out_range=tv:threads=8,format=yuv420p";
  const std::string kSmooth = ":threads=8,format=rgb24,scale=";
  struct Case {
    const char* size;  // null: the default
    int frame_width, frame_height, picture_width, picture_height;
    std::string screen, text;  // the filters for the 320x200 screen and the 640x400 text; empty:
                               // not checked
  };
  const Case cases[] = {
      // 5 x 6 exactly; the text 3 x 3, smoothed down to 1600 columns.
      {nullptr, 1600, 1200, 1600, 1200, "format=rgb24,scale=1600:1200:flags=neighbor" + kYuv,
       "format=rgb24,scale=1920:1200:flags=neighbor" + kSmooth + "1600:1200:flags=bilinear" + kYuv},
      // 9 x 10.8: blown up 9 x 11, smoothed down to 2160 lines, between black bars.
      {"4k", 3840, 2160, 2880, 2160,
       "format=rgb24,scale=2880:2200:flags=neighbor" + kSmooth + "2880:2160:flags=bilinear" + kYuv +
           ",pad=3840:2160:480:0:black",
       "format=rgb24,scale=3200:2400:flags=neighbor" + kSmooth + "2880:2160:flags=bilinear" + kYuv +
           ",pad=3840:2160:480:0:black"},
      {"2880x2160", 2880, 2160, 2880, 2160,
       "format=rgb24,scale=2880:2200:flags=neighbor" + kSmooth + "2880:2160:flags=bilinear" + kYuv,
       ""},
      {"1920x1080", 1920, 1080, 1440, 1080,
       "format=rgb24,scale=1600:1200:flags=neighbor" + kSmooth + "1440:1080:flags=bilinear" + kYuv +
           ",pad=1920:1080:240:0:black",
       ""},
      {"320x200", 320, 200, 266, 200,
       "format=rgb24,scale=320:200:flags=neighbor" + kSmooth + "266:200:flags=bilinear" + kYuv +
           ",pad=320:200:26:0:black",
       ""},
      // Taller than 4:3: bars above and below.
      {"1600x1600", 1600, 1600, 1600, 1200,
       "format=rgb24,scale=1600:1200:flags=neighbor" + kYuv + ",pad=1600:1600:0:200:black", ""},
      {"3200x2400", 3200, 2400, 3200, 2400, "format=rgb24,scale=3200:2400:flags=neighbor" + kYuv,
       "format=rgb24,scale=3200:2400:flags=neighbor" + kYuv},
  };
  for (const Case& c : cases) {
    const VideoFormat f = c.size ? FormatOf({"--video-size", c.size}) : FormatOf({});
    const std::string name = c.size ? c.size : "default";
    EXPECT_EQ(f.frame_width, c.frame_width) << name;
    EXPECT_EQ(f.frame_height, c.frame_height) << name;
    EXPECT_EQ(f.picture_width, c.picture_width) << name;
    EXPECT_EQ(f.picture_height, c.picture_height) << name;
    EXPECT_EQ(hosts::VideoFilter(f, 320, 200), c.screen) << name;
    if (!c.text.empty()) {
      EXPECT_EQ(hosts::VideoFilter(f, 640, 400), c.text) << name;
    }
  }
}

TEST(VideoFormat, CodecAndQuality) {
  EXPECT_FALSE(FormatOf({}).ffv1);
  EXPECT_FALSE(FormatOf({}).lossless);
  EXPECT_FALSE(FormatOf({}).fps60);
  EXPECT_TRUE(FormatOf({"--video-fps=60"}).fps60);
  const VideoFormat mkv = FormatOf({}, "archive.MKV");
  EXPECT_TRUE(mkv.ffv1);
  EXPECT_TRUE(mkv.lossless);
  EXPECT_EQ(hosts::VideoFilter(mkv, 320, 200),
            "format=rgb24,scale=1600:1200:flags=neighbor:threads=8,format=bgr0");
  const VideoFormat rgb = FormatOf({"--video-quality", "lossless"});
  EXPECT_FALSE(rgb.ffv1);
  EXPECT_TRUE(rgb.lossless);
  EXPECT_EQ(hosts::VideoFilter(rgb, 320, 200),
            "format=rgb24,scale=1600:1200:flags=neighbor:threads=8,format=rgb24");
}

TEST(VideoFrames, SixtyASecondShowTheRefreshOnScreen) {
  // At the display's rate every refresh is a frame.
  for (uint64_t k = 100; k < 200; ++k) EXPECT_TRUE(hosts::IsVideoFrame(false, 100, k));
  // At 60: frame n is due at n / 60 s and shows the refresh begun last by then.
  const uint64_t first = 37;
  std::vector<uint64_t> shown;
  for (uint64_t k = first; k < first + 125875; ++k) {
    if (hosts::IsVideoFrame(true, first, k)) shown.push_back(k);
  }
  ASSERT_EQ(shown.size(), 107760u);  // 1796 s of refreshes: 60 frames a second
  for (uint64_t n : {0ull, 1ull, 2ull, 6ull, 59ull, 60ull, 1000ull, 107759ull}) {
    const uint64_t due_ns = n * 1'000'000'000ull / 60;
    uint64_t on_screen = 0;
    while (machine::RefreshTime(on_screen + 1) <= due_ns) ++on_screen;
    EXPECT_EQ(shown[n], first + on_screen) << n;
  }
}

TEST(VideoFrames, IndexedFrameCarriesItsPalette) {
  std::vector<uint8_t> screen(320 * 200);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 31 + i / 320);
  std::vector<uint8_t> dac(768);
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 7) % 64);
  std::vector<uint8_t> frame(5, 0xAA);  // whatever was there before
  hosts::VideoInputFrame(screen.data(), 320, 200, dac.data(), frame);
  ASSERT_EQ(frame.size(), 64000u + 1024u);
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), frame.begin()));
  const uint8_t* palette = frame.data() + 64000;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[4 * i], machine::WidenDacComponent(dac[3 * i + 2])) << i;  // blue
    EXPECT_EQ(palette[4 * i + 1], machine::WidenDacComponent(dac[3 * i + 1])) << i;
    EXPECT_EQ(palette[4 * i + 2], machine::WidenDacComponent(dac[3 * i])) << i;  // red
    EXPECT_EQ(palette[4 * i + 3], 255) << i;
  }
  std::vector<uint8_t> text(640 * 400, 7);
  hosts::VideoInputFrame(text.data(), 640, 400, dac.data(), frame);
  EXPECT_EQ(frame.size(), 256000u + 1024u);
}

}  // namespace
