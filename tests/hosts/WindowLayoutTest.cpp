// Where the picture and the border go in the window, for each aspect, scaling and border mode.
#include <gtest/gtest.h>

#include "hosts/window/WindowLayout.h"

namespace {

using hosts::AspectMode;
using hosts::BorderMode;
using hosts::Rect;
using hosts::ScalingMode;

TEST(WindowLayout, Table) {
  struct Case {
    int w, h;
    AspectMode aspect;
    ScalingMode scaling;
    BorderMode border;
    Rect picture;
    Rect border_rect;
  };
  const Case cases[] = {
      // 4:3 fills a 4:3 window with no border; pixels 1.2 times as tall.
      {960, 720, AspectMode::k4x3, ScalingMode::kSharp, BorderMode::kOff, {0, 0, 960, 720}, {}},
      {1600,
       1200,
       AspectMode::k4x3,
       ScalingMode::kLinear,
       BorderMode::kOff,
       {0, 0, 1600, 1200},
       {}},
      // A wide window: pillars at the sides.
      {1920,
       1080,
       AspectMode::k4x3,
       ScalingMode::kNearest,
       BorderMode::kOff,
       {240, 0, 1440, 1080},
       {}},
      // Square pixels: 16:10.
      {1280,
       1024,
       AspectMode::kSquare,
       ScalingMode::kSharp,
       BorderMode::kOff,
       {0, 112, 1280, 800},
       {}},
      // Stretch: the whole window.
      {1000,
       500,
       AspectMode::kStretch,
       ScalingMode::kLinear,
       BorderMode::kOff,
       {0, 0, 1000, 500},
       {}},
      // The thin border: 8 picture pixels round the picture, scaled with it.
      {1008,
       778,
       AspectMode::k4x3,
       ScalingMode::kSharp,
       BorderMode::kThin,
       {24, 29, 960, 720},
       {0, 0, 1008, 778}},
      // Fill: the whole window in the border colour.
      {1920,
       1080,
       AspectMode::k4x3,
       ScalingMode::kSharp,
       BorderMode::kFill,
       {240, 0, 1440, 1080},
       {0, 0, 1920, 1080}},
      // Integer: the largest whole height factor; 4:3 allows a whole width factor only at every
      // sixth (5 across for 6 down), so 5 down is 1333 wide, drawn sharp.
      {1920,
       1080,
       AspectMode::k4x3,
       ScalingMode::kInteger,
       BorderMode::kOff,
       {293, 40, 1333, 1000},
       {}},
      {1600,
       1200,
       AspectMode::k4x3,
       ScalingMode::kInteger,
       BorderMode::kOff,
       {0, 0, 1600, 1200},
       {}},  // 5 and 6: exactly 4:3
      {1000,
       700,
       AspectMode::kSquare,
       ScalingMode::kInteger,
       BorderMode::kOff,
       {20, 50, 960, 600},
       {}},
      {1000,
       700,
       AspectMode::kStretch,
       ScalingMode::kInteger,
       BorderMode::kOff,
       {20, 50, 960, 600},
       {}},
      // A window smaller than the picture still shows it once.
      {200,
       100,
       AspectMode::kSquare,
       ScalingMode::kInteger,
       BorderMode::kOff,
       {-60, -50, 320, 200},
       {}},
  };
  for (const Case& c : cases) {
    const hosts::Layout layout = hosts::LayOut(c.w, c.h, c.aspect, c.scaling, c.border);
    const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " aspect " +
                              std::to_string(int(c.aspect)) + " scaling " +
                              std::to_string(int(c.scaling)) + " border " +
                              std::to_string(int(c.border));
    EXPECT_EQ(layout.picture, c.picture)
        << label << ": " << layout.picture.x << "," << layout.picture.y << " " << layout.picture.w
        << "x" << layout.picture.h;
    EXPECT_EQ(layout.border, c.border_rect)
        << label << ": " << layout.border.x << "," << layout.border.y << " " << layout.border.w
        << "x" << layout.border.h;
  }
}

// Integer scaling at 4:3 in windows of many sizes: whole pixels down, the shape within 1 % of 4:3,
// drawn as nearest only when the width is a whole multiple too.
TEST(WindowLayout, IntegerScalingKeeps4x3WithinOnePercent) {
  int whole_both_ways = 0;
  for (const BorderMode border : {BorderMode::kOff, BorderMode::kThin}) {
    for (int h = 200; h <= 2400; h += 37) {
      for (const int w : {h, h * 4 / 3, h * 16 / 9, h * 2}) {
        const hosts::Layout l =
            hosts::LayOut(w, h, AspectMode::k4x3, ScalingMode::kInteger, border);
        const std::string label = std::to_string(w) + "x" + std::to_string(h);
        ASSERT_EQ(l.picture.h % 200, 0) << label;
        const double aspect = l.picture.w / (l.picture.h * 4.0 / 3);
        EXPECT_NEAR(aspect, 1.0, 0.01) << label << ": " << l.picture.w << "x" << l.picture.h;
        const bool whole = l.picture.w % 320 == 0;
        EXPECT_EQ(l.scaling, whole ? ScalingMode::kNearest : ScalingMode::kSharp) << label;
        whole_both_ways += whole;
        if (w >= 280 && h >= 216) {  // the framed picture fits once
          EXPECT_LE(l.border.x + l.border.w, w) << label;
          EXPECT_LE(l.border.y + l.border.h, h) << label;
        }
      }
    }
  }
  EXPECT_GT(whole_both_ways, 0);
  const hosts::Layout exact =
      hosts::LayOut(1600, 1200, AspectMode::k4x3, ScalingMode::kInteger, BorderMode::kOff);
  EXPECT_EQ(exact.picture, (Rect{0, 0, 1600, 1200}));
  EXPECT_EQ(exact.scaling, ScalingMode::kNearest);
}

TEST(WindowLayout, DefaultSizeIsThreeTimesTheFramedPicture) {
  using hosts::DefaultWindowSize;
  using hosts::WindowSize;
  EXPECT_EQ(DefaultWindowSize(AspectMode::k4x3, BorderMode::kThin, ScalingMode::kSharp),
            (WindowSize{1008, 778}));
  EXPECT_EQ(DefaultWindowSize(AspectMode::kSquare, BorderMode::kOff, ScalingMode::kSharp),
            (WindowSize{960, 600}));
  // A display too small for three times: two times, or once.
  EXPECT_EQ(DefaultWindowSize(AspectMode::k4x3, BorderMode::kThin, ScalingMode::kSharp,
                              WindowSize{1366, 728}),
            (WindowSize{672, 518}));
  EXPECT_EQ(DefaultWindowSize(AspectMode::k4x3, BorderMode::kThin, ScalingMode::kInteger,
                              WindowSize{1366, 728}),
            (WindowSize{840, 648}));
  EXPECT_EQ(DefaultWindowSize(AspectMode::k4x3, BorderMode::kThin, ScalingMode::kInteger,
                              WindowSize{800, 600}),
            (WindowSize{560, 432}));
  EXPECT_EQ(DefaultWindowSize(AspectMode::kSquare, BorderMode::kOff, ScalingMode::kSharp,
                              WindowSize{500, 400}),
            (WindowSize{320, 200}));
  // Integer scaling: three times the height, so that the picture fills the window exactly.
  for (const BorderMode border : {BorderMode::kOff, BorderMode::kThin}) {
    const WindowSize size = DefaultWindowSize(AspectMode::k4x3, border, ScalingMode::kInteger);
    const hosts::Layout l =
        hosts::LayOut(size.width, size.height, AspectMode::k4x3, ScalingMode::kInteger, border);
    EXPECT_EQ(l.picture.h, 600);
    EXPECT_EQ(l.picture.w, 800);
    const hosts::Rect frame = border == BorderMode::kOff ? l.picture : l.border;
    EXPECT_EQ(frame, (Rect{0, 0, size.width, size.height}));
  }
}

}  // namespace
