// Where the picture and the border go in the window, for each aspect, scaling and border mode.
#include <gtest/gtest.h>

#include "frontend/WindowLayout.h"

namespace {

using frontend::AspectMode;
using frontend::BorderMode;
using frontend::Rect;
using frontend::ScalingMode;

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
      // Integer: whole multiples; at 4:3 the height factor is the width factor times 1.2 rounded.
      {1920,
       1080,
       AspectMode::k4x3,
       ScalingMode::kInteger,
       BorderMode::kOff,
       {320, 40, 1280, 1000},
       {}},  // 6 and 5 are too tall; 4 wide and 4.8 rounded to 5 tall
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
    const frontend::Layout layout = frontend::LayOut(c.w, c.h, c.aspect, c.scaling, c.border);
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

TEST(WindowLayout, DefaultSizeIsThreeTimesTheFramedPicture) {
  EXPECT_EQ(frontend::DefaultWindowSize(AspectMode::k4x3, BorderMode::kThin),
            (frontend::WindowSize{1008, 778}));
  EXPECT_EQ(frontend::DefaultWindowSize(AspectMode::kSquare, BorderMode::kOff),
            (frontend::WindowSize{960, 600}));
}

}  // namespace
