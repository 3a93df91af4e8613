// A key at the moments that matter, through the built program and the generated data: the show
// ends at the running scene's next test, no later scene runs (the finale and its module never
// come), the closing text is printed and the exit code is 0. During the walk no music ever plays;
// a key during Scene 2 still lets Scene 3 draw one frame, from the still picture's buffers when
// the key came that early.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/ResourceLayout.h"
#include "tests/e2e/ShowPictures.h"
#include "tests/e2e/ShowRun.h"
#include "tests/support/ShowFixture.h"

namespace e2e {
namespace {

// What else the end of the show must show, beyond the scenes it ran.
enum class Also {
  kNothing,
  kNoMusic,                // the song never moved and the card played only silence
  kTunnelFrameOfTheStill,  // one Scene 3 frame from the buffers the still picture left
  kFirstTunnelFrame,       // one proper Scene 3 frame
};

struct KeyCase {
  const char* name;
  const char* key_at;  // --key-at: seconds, or order:O:R
  int last_scene;      // the scene on screen when the show ends
  Also also;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase kCases[] = {
    {"DuringTheWalk", "1", 1, Also::kNoMusic},
    {"DuringTheStillPicture", "order:0:10", 3, Also::kTunnelFrameOfTheStill},
    {"DuringTheWarpBand", "order:2:0", 3, Also::kFirstTunnelFrame},
    {"DuringTheTunnel", "order:6:0", 3, Also::kNothing},
    {"DuringTheWordMapsFirstTexture", "order:10:0", 4, Also::kNothing},
    {"DuringTheSecondWarp", "order:18:0", 5, Also::kNothing},
    {"DuringTheUprightPicture", "order:21:0", 6, Also::kNothing},
    {"DuringTheFastTunnel", "order:25:0", 7, Also::kNothing},
    {"DuringTheWarpWindow", "order:28:10", 8, Also::kNothing},
};

// The line at which the key of `key_at` was pressed: the first at that time or position.
size_t KeyLine(const Trace& trace, const std::string& key_at) {
  const bool position = key_at.rfind("order:", 0) == 0;
  const size_t colon = key_at.rfind(':');
  for (size_t i = 0; i < trace.size(); ++i) {
    if (!position) {
      if (trace[i].time_us >= std::stod(key_at) * 1e6) return i;
    } else if (trace[i].order == std::stoi(key_at.substr(6)) &&
               trace[i].row >= std::stoi(key_at.substr(colon + 1))) {
      return i;
    }
  }
  return trace.size();
}

class KeyAt : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyAt, EndsTheShowAtTheRunningScenesNextTest) {
  const KeyCase& c = GetParam();
  TempDir dir;
  const ShowOutcome show = RunShow({"--sound", "on", "--key-at", c.key_at}, dir.path() / "show");
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(show.console, testsupport::ClosingText());
  const Trace& t = show.trace;
  ASSERT_GT(t.size(), 2u);

  // The scenes up to the key's, each once and in order, and none after: never the finale, so
  // the second module was never loaded.
  const ShowData data;
  const std::vector<int> scenes = TellScenes(t, data);
  std::vector<int> seen;
  for (int scene : scenes) {
    if (seen.empty() || seen.back() != scene) seen.push_back(scene);
  }
  std::vector<int> expected;
  for (int scene = 0; scene <= c.last_scene; ++scene) expected.push_back(scene);
  EXPECT_EQ(seen, expected);

  // The scene running at the key ends after the frame in progress at the latest.
  const size_t key_line = KeyLine(t, c.key_at);
  ASSERT_LT(key_line, t.size()) << "the key's moment came";
  EXPECT_LE(t.size() - 1, key_line + 1);

  const TraceLine& last = t.back();
  switch (c.also) {
    case Also::kNothing:
      break;
    case Also::kNoMusic:
      for (const TraceLine& line : t) ASSERT_EQ(PositionOf(line), 0);
      if (show.has_audio) {
        const std::vector<uint8_t> wav = ReadBytes(show.record_dir / "audio.wav");
        EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](uint8_t b) { return b == 0; }));
      }
      break;
    case Also::kTunnelFrameOfTheStill:
      // Scene 2 returned before loading anything more: the palette is the still picture's, and
      // the tunnel looks up a texture buffer still as allocated, all zeros.
      EXPECT_EQ(std::count(scenes.begin(), scenes.end(), 3), 1);
      EXPECT_EQ(last.palette_hash, data.PaletteHash(kOpeningPictureOffset));
      EXPECT_EQ(last.screen_hash, BlankScreenHash());
      break;
    case Also::kFirstTunnelFrame:
      EXPECT_EQ(std::count(scenes.begin(), scenes.end(), 3), 1);
      EXPECT_EQ(last.palette_hash, data.PaletteHash(kFirstTextureOffset));
      EXPECT_EQ(last.screen_hash, HashOf(data.TunnelFrame(kFirstTextureOffset, 0)));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Show, KeyAt, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
