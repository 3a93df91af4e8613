// The window's message timing: a message holds, fades and goes; a kept one ("paused") stays on
// faintly after its fade and under no other message, until it is let go.
#include <gtest/gtest.h>

#include "hosts/window/Osd.h"

namespace {

using hosts::Osd;
using std::chrono::milliseconds;

TEST(Osd, AMessageHoldsFadesAndGoesButAKeptOneStaysFaintly) {
  const Osd::Clock::time_point t0{};
  Osd osd(true);
  osd.Show("volume 70 %", t0);
  EXPECT_EQ(osd.At(t0 + milliseconds(900)).opacity, 1.0f);
  const Osd::Now fading = osd.At(t0 + milliseconds(1250));
  EXPECT_EQ(fading.text, "volume 70 %");
  EXPECT_NEAR(fading.opacity, 0.5f, 0.01f);
  EXPECT_EQ(osd.At(t0 + milliseconds(2000)).text, "");

  osd.Show("paused", t0);
  osd.Keep("paused");
  EXPECT_EQ(osd.At(t0 + milliseconds(500)).opacity, 1.0f);
  for (const int ms : {1400, 2000, 60'000}) {
    const Osd::Now now = osd.At(t0 + milliseconds(ms));
    EXPECT_EQ(now.text, "paused") << ms;
    EXPECT_NEAR(now.opacity, 0.5f, 0.01f) << ms;
  }
  EXPECT_FALSE(osd.Changing(t0 + milliseconds(60'000)));  // nothing to redraw while it stays

  // Another message while paused shows in full, then the kept one comes back.
  osd.Show("volume 80 %", t0 + milliseconds(10'000));
  EXPECT_EQ(osd.At(t0 + milliseconds(10'500)).text, "volume 80 %");
  EXPECT_EQ(osd.At(t0 + milliseconds(12'000)).text, "paused");

  osd.Show("playing", t0 + milliseconds(20'000));
  osd.Keep("");
  EXPECT_EQ(osd.At(t0 + milliseconds(20'500)).text, "playing");
  EXPECT_EQ(osd.At(t0 + milliseconds(22'000)).text, "");
}

TEST(Osd, MessagesOffShowNothingEvenKept) {
  Osd osd(false);
  osd.Show("paused", {});
  osd.Keep("paused");
  EXPECT_EQ(osd.At({}).text, "");
  EXPECT_EQ(osd.At(Osd::Clock::time_point{} + milliseconds(5000)).text, "");
}

}  // namespace

namespace {

// A message of several lines is a box of that many rows of cells, as wide as its longest line.
TEST(Osd, LinesOfAMessageStackInOneBox) {
  const hosts::OsdImage one = hosts::DrawOsdMessage("abc", 2);
  const hosts::OsdImage three = hosts::DrawOsdMessage("abc\nabcdef\n", 2);
  EXPECT_EQ(three.w - one.w, 3 * 8 * 2);   // three more cells of 8 pixels
  EXPECT_EQ(three.h - one.h, 2 * 16 * 2);  // two more rows of 16
  EXPECT_EQ(three.argb.size(), static_cast<size_t>(three.w) * three.h);
}

}  // namespace
