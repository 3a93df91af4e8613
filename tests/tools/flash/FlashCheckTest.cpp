// quorvint-flash-check on small recordings written here: whole-screen flashing fails, a slow fade
// and a flashing patch under a quarter of the screen pass, fine stripes fail on pixels while the
// cells stay calm, saturated red is counted on its own, the scenes are named from the trace, and
// a recording that cannot be read (a pipe or a device among its files) is refused; rings of
// stripes round the centre fail over more than a quarter of the screen and pass on a small disc,
// with too few pairs, too little contrast or bands too wide to be stripes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tools/art/PackFiles.h"
#include "tools/art/PngIo.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Palette entries of the fixtures.
enum : uint8_t { kBlack, kWhite, kGrey, kRed, kDullRed };

std::vector<uint8_t> FixturePalette() {
  std::vector<uint8_t> p(768, 0);
  auto set = [&p](int i, uint8_t r, uint8_t g, uint8_t b) {
    p[3 * i] = r;
    p[3 * i + 1] = g;
    p[3 * i + 2] = b;
  };
  set(kWhite, 255, 255, 255);
  set(kGrey, 128, 128, 128);
  set(kRed, 255, 0, 0);
  set(kDullRed, 180, 70, 70);  // 0.07 darker than full red, and red makes up less than 0.8
  for (int i = 5; i < 256; ++i) set(i, uint8_t(i), uint8_t(i), uint8_t(i));  // a grey ramp
  return p;
}

using Painter = std::function<uint8_t(int frame, int x, int y)>;

// Writes `frames` refreshes of 320 x 200 into the folder `dir` (made here) as the recorder does,
// with a trace that names the scene of each refresh (scene_of); without scene_of no trace is
// written.
void WriteRecording(const fs::path& dir, int frames, const Painter& paint,
                    const std::function<int(int frame)>& scene_of = nullptr) {
  fs::create_directories(dir);
  const std::vector<uint8_t> palette = FixturePalette();
  std::vector<uint8_t> pixels(64000);
  std::ostringstream trace;
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) pixels[size_t(y) * 320 + x] = paint(f, x, y);
    }
    char name[32];
    snprintf(name, sizeof name, "frame-%06d.png", f);
    std::string error;
    ASSERT_TRUE(art::WritePng(dir / name, 320, 200, pixels, palette, error)) << error;
    if (scene_of) {
      trace << "frame=" << f << " time_us=" << (f * 14268) << " mode=13 scene=" << scene_of(f)
            << " order=0 row=0 border=0 keyhit=0 screen=0000000000000000"
            << " palette=0000000000000000\n";
    }
  }
  if (scene_of) {
    std::string error;
    const std::string text = trace.str();
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    ASSERT_TRUE(art::WriteWholeFile(dir / "trace.txt", bytes, error)) << error;
  }
}

struct CheckRun {
  int status = -1;
  std::string out, err;
  // The four figures (cells, pixels, red cells, red pixels) of the table row that starts with
  // `scene`; empty when there is none.
  std::vector<double> Figures(const std::string& scene) const {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(scene, 0) != 0) continue;
      // The figures follow "worst second", written "A-B s".
      const size_t at = line.find(" s ");
      if (at == std::string::npos) return {};
      std::istringstream rest(line.substr(at + 3));
      std::vector<double> v(4);
      for (double& x : v) rest >> x;
      return v;
    }
    return {};
  }
  // The stripes figure (in per cent of the screen) of the table row that starts with `scene`.
  double Stripes(const std::string& scene) const {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(scene, 0) != 0) continue;
      const size_t end = line.rfind(" %");
      const size_t start = line.rfind(' ', end - 1);
      if (end == std::string::npos || start == std::string::npos) return -1;
      return std::stod(line.substr(start + 1, end - start - 1));
    }
    return -1;
  }
};

CheckRun Check(const fs::path& dir) {
  const testsupport::ChildResult result =
      testsupport::RunChild({testsupport::BuiltProgram("quorvint-flash-check"), {dir.string()}});
  CheckRun run;
  run.status = result.exit_code;
  run.out = result.out;
  run.err = result.err;
  return run;
}

// A recording of `frames` refreshes painted by `paint`, without a trace, checked.
CheckRun CheckPainted(int frames, const Painter& paint) {
  TempDir folder;
  const fs::path dir = folder / "rec";
  WriteRecording(dir, frames, paint);
  return Check(dir);
}

TEST(FlashCheck, MeasuresEachKindOfChangeOnCellsAndPixels) {
  struct Case {
    const char* name;
    Painter paint;
    int status;
    std::vector<double> figures;  // cells, pixels, red cells, red pixels
  };
  const Case cases[] = {
      // Black and white swapped every 5 refreshes: 7 flashes a second everywhere.
      {"whole screen",
       [](int f, int, int) { return (f / 5) % 2 ? kWhite : kBlack; },
       1,
       {7, 7, 0, 0}},
      // A fade from black to white over the recording: one change, no flash.
      {"slow fade",
       [](int f, int, int) { return uint8_t(5 + f * 250 / 139); },
       0,
       {0.5, 0.5, 0, 0}},
      // The same swapping on a patch of 5 x 6 cells: under a quarter of the screen.
      {"small patch",
       [](int f, int x, int y) { return x < 100 && y < 120 && (f / 5) % 2 ? kWhite : kBlack; },
       0,
       {0, 0, 0, 0}},
      // Stripes two pixels wide moving one pixel a refresh: every pixel flashes 17.5 times a
      // second, but every cell holds the same mean.
      {"moving stripes",
       [](int f, int x, int) { return ((x + f) / 2) % 2 ? kWhite : kBlack; },
       1,
       {0, 17.5, 0, 0}},
      // Full red against a duller red: too little change in luminance to count, but a
      // saturated-red change every 5 refreshes.
      {"red", [](int f, int, int) { return (f / 5) % 2 ? kRed : kDullRed; }, 1, {0, 0, 7, 7}},
      // Dark grey against a mid grey (0.04 and 0.22): a general flash whose darker state is dark.
      {"grey", [](int f, int, int) { return uint8_t((f / 5) % 2 ? kGrey : 60); }, 1, {7, 7, 0, 0}},
      // Two bright states (0.84 and 1.0): the darker is not below 0.8, so no flash.
      {"bright",
       [](int f, int, int) { return uint8_t((f / 5) % 2 ? kWhite : 236); },
       0,
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckRun run = CheckPainted(140, c.paint);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.Figures("recording"), c.figures) << run.out;
  }
}

// Still rings round the centre (a tunnel's far end): `width` pixels a stripe, `pairs` light-dark
// pairs from the centre out, between two palette entries.
Painter Rings(double width, int pairs, uint8_t light, uint8_t dark) {
  return [=](int, int x, int y) {
    const double r = std::hypot(x - 159.5, y - 99.5);
    const int stripe = int(r / width);
    if (stripe >= 2 * pairs) return uint8_t(kBlack);
    return stripe % 2 ? dark : light;
  };
}

TEST(FlashCheck, MeasuresStripesAlongRaysFromTheCentre) {
  struct Case {
    const char* name;
    Painter paint;
    int status;
    double low, high;  // the stripes figure, per cent of the screen
  };
  const Case cases[] = {
      // Forty pairs of 3-pixel rings: the whole screen.
      {"screen of rings", Rings(3, 40, kWhite, kBlack), 1, 95, 100},
      // Seven pairs of 3-pixel rings: a disc of radius 42, 8.7 % of the screen.
      {"small bullseye", Rings(3, 7, kWhite, kBlack), 0, 7, 10},
      // Seven pairs of 11-pixel rings: out to radius 154, half of the screen.
      {"large bullseye", Rings(11, 7, kWhite, kBlack), 1, 40, 60},
      // Five pairs, however large, are not yet a pattern.
      {"five pairs", Rings(15, 5, kWhite, kBlack), 0, 0, 0},
      // Rings between two dark greys (0.05 apart in luminance) are not stripes.
      {"faint rings", Rings(3, 40, 70, 50), 0, 0, 0},
      // Bands 30 pixels wide are wider than stripes.
      {"wide bands", Rings(30, 40, kWhite, kBlack), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckRun run = CheckPainted(3, c.paint);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const double share = run.Stripes("recording");
    EXPECT_GE(share, c.low) << run.out;
    EXPECT_LE(share, c.high) << run.out;
    EXPECT_EQ(run.Figures("recording"), (std::vector<double>{0, 0, 0, 0})) << run.out;
  }
}

// The trace names the scenes; a second across the change from a calm scene into a flashing one
// counts where most of it lies.
TEST(FlashCheck, ReportsEachSceneOfTheTrace) {
  TempDir folder;
  const fs::path dir = folder / "rec";
  WriteRecording(
      dir, 420, [](int f, int, int) { return f >= 280 && (f / 5) % 2 ? kWhite : kBlack; },
      [](int f) { return f < 140 ? 1 : (f < 280 ? 2 : 3); });
  const CheckRun run = Check(dir);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.Figures("1 intro walk"), (std::vector<double>{0, 0, 0, 0})) << run.out;
  EXPECT_EQ(run.Figures("2 opening warp"), (std::vector<double>{3, 3, 0, 0})) << run.out;
  EXPECT_EQ(run.Figures("3 tunnel"), (std::vector<double>{7, 7, 0, 0})) << run.out;
  EXPECT_NE(run.out.find("FAIL"), std::string::npos);
}

TEST(FlashCheck, RefusesWhatItCannotRead) {
  TempDir folder;
  EXPECT_EQ(Check(folder / "missing").status, 2);
  EXPECT_EQ(Check(folder.path()).status, 2);  // no trace and no frames
  const fs::path dir = folder / "rec";
  WriteRecording(dir, 3, [](int, int, int) { return kBlack; });
  std::string error;
  const std::vector<uint8_t> damaged = {0x89, 'P', 'N', 'G'};
  ASSERT_TRUE(art::WriteWholeFile(dir / "frame-000001.png", damaged, error)) << error;
  const CheckRun run = Check(dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("frame-000001.png"), std::string::npos) << run.err;
  // The path is named once.
  EXPECT_EQ(run.err.find(dir.string()), run.err.rfind(dir.string())) << run.err;
}

// A pipe or a device in the place of the trace or of a frame is refused before anything is read
// from it: nothing waits for a writer that never comes or reads without end.
TEST(FlashCheck, RefusesPipesAndDevices) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* says;
  };
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); };
  const auto zero = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
  const Case cases[] = {
      {"trace as a pipe", "trace.txt", fifo, "trace.txt: is a named pipe, not a file"},
      {"trace as /dev/zero", "trace.txt", zero, "trace.txt: is a device, not a file"},
      {"frame as a pipe", "frame-000001.png", fifo, "frame-000001.png: is a named pipe"},
      {"frame as /dev/zero", "frame-000001.png", zero, "frame-000001.png: is a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const fs::path dir = folder / "rec";
    WriteRecording(
        dir, 3, [](int, int, int) { return kBlack; }, [](int) { return 0; });
    fs::remove(dir / c.file);
    c.make(dir / c.file);
    const CheckRun run = Check(dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

}  // namespace
