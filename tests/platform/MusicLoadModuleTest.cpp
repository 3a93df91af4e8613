// LoadModule: the file comes in through the single-file service into one block of the pools, the
// position is left alone, and a module that cannot be loaded ends the program with one line
// naming the file and the reason (or goes to the demo's failure handler).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/MusicReset.h"
#include "platform/Services.h"
#include "tests/platform/MusicTestRun.h"

namespace musictest {
namespace {

// Runs small programs on the simulated machine and checks what LoadModule leaves behind, whether
// it refuses a file or takes it. The first two tests pass bad bytes to PlayMusic through a Script
// and compare the exit code and message in the Outcome. The last drives a MachineRun itself, loads
// three times in one program and notes pool use and song position in g_pools, which is read once
// the run has ended. The wrong-type, no-orders and cut files derive from the module built here, so
// each differs from a loadable one in a single respect.
std::vector<uint8_t> ValidModule() { return s3m::Write(EmptyModule({0}, 1)); }

TEST(LoadModule, EndsWithOneLineNamingTheFileAndTheReason) {
  std::vector<uint8_t> wrong_type = ValidModule();
  // The signature stays intact, so only the type byte, 16 in a valid module, can cause the
  // refusal.
  wrong_type[29] = 17;
  std::vector<uint8_t> no_orders = ValidModule();
  no_orders[32] = 0;
  no_orders[33] = 0;
  const std::vector<uint8_t> valid = ValidModule();
  const std::vector<uint8_t> cut(valid.begin(), valid.begin() + 150);
  // Longer than the 96 bytes before the order list, so its content is refused and not its length.
  std::vector<uint8_t> text(200, 'x');

  struct Case {
    const char* what;
    // nullopt stands for no file at all, an empty vector for a file of zero bytes; the two give
    // different reasons.
    std::optional<std::vector<uint8_t>> file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "cannot open the file"},
      {"empty", std::vector<uint8_t>{}, "the file is empty"},
      {"text", text, "not an S3M module"},
      {"too short for a header", std::vector<uint8_t>(40, 0), "not an S3M module"},
      {"SCRM without type 16", wrong_type, "not an S3M module"},
      {"cut after its instrument pointers", cut, "the module is damaged"},
      {"no orders", no_orders, "the module is damaged"},
  };
  for (const bool card : {false, true}) {
    for (const Case& c : cases) {
      Script script;
      script.module = c.file;
      if (card) script.card = kCard;
      const Outcome outcome = PlayMusic(script);
      EXPECT_EQ(outcome.exit_code, 3) << c.what;
      EXPECT_EQ(outcome.errors, std::string("quorvint: cannot load song.s3m: ") + c.reason + "\n")
          << c.what;
      EXPECT_TRUE(outcome.seen.empty()) << c.what;
      // The driver was shut down on the way out.
      EXPECT_EQ(outcome.card_at_exit, outcome.card_before) << c.what;
      EXPECT_EQ(outcome.divisor_at_exit, 0) << c.what;
    }
  }
}

TEST(LoadModule, GivesTheMessageToTheFailureHandlerWhenOneIsSet) {
  Script script;
  script.module = std::vector<uint8_t>(200, 'x');
  script.failure_handler = true;
  const Outcome outcome = PlayMusic(script);
  EXPECT_EQ(outcome.exit_code, 5);
  // The handler gets the line without its closing newline, and nothing is printed besides.
  EXPECT_EQ(outcome.handler_message, "quorvint: cannot load song.s3m: not an S3M module");
  EXPECT_EQ(outcome.errors, "");
}

// A program that loads small.s3m, small.s3m again and big.s3m, noting the pools between loads.
struct PoolTrace {
  uint32_t before = 0, after_first = 0, after_second = 0, after_third = 0;
  uint8_t order = 0, row = 0;
};
// The program's two lambdas capture nothing, so names and results pass through these globals.
PoolTrace g_pools;
const char* g_small = nullptr;
const char* g_big = nullptr;

// Adds the growth of both pools since startup, so the result doesn't depend on which pool a block
// came from.
uint32_t PoolsUsed() {
  return (LowPool.next - Startup().low_next) + (HighPool.next - Startup().high_next);
}

TEST(LoadModule, ReadsThroughTheFileServiceIntoOnePoolBlockPerBiggerModule) {
  ResetMusic();
  g_pools = {};
  const std::vector<uint8_t> small = ValidModule();
  s3m::Module big_module = EmptyModule({0, 1, 2}, 3);
  big_module.samples[0].data.resize(20000);
  const std::vector<uint8_t> big = s3m::Write(big_module);
  ASSERT_GT(big.size(), small.size());

  testsupport::MachineRun run;
  run.keep_frames = false;
  run.WriteFile("small.s3m", small);
  run.WriteFile("big.s3m", big);
  const int code = run.Run(
      [] {
        PlaceServices();
        g_small = reinterpret_cast<const char*>(PlaceStatic(10, "small.s3m"));
        g_big = reinterpret_cast<const char*>(PlaceStatic(8, "big.s3m"));
      },
      [] {
        SelectDriver(0);
        InitDriver();
        // Values other than zero, so a load that reset the position would show.
        SongPosition.OrderIndex = 7;
        SongPosition.Row = 9;
        g_pools.before = PoolsUsed();
        LoadModule(g_small);
        g_pools.after_first = PoolsUsed();
        LoadModule(g_small);
        g_pools.after_second = PoolsUsed();
        LoadModule(g_big);
        g_pools.after_third = PoolsUsed();
        g_pools.order = SongPosition.OrderIndex;
        g_pools.row = SongPosition.Row;
        ExitProgram(0);
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_pools.after_first - g_pools.before, small.size());
  // A module of the same size reuses the first block. The bigger one then takes its full size, not
  // just the difference: use above the start goes small, small, small + big.
  EXPECT_EQ(g_pools.after_second, g_pools.after_first);
  EXPECT_EQ(g_pools.after_third - g_pools.after_second, big.size());
  EXPECT_EQ(g_pools.order, 7);
  EXPECT_EQ(g_pools.row, 9);

  // Each load: open, seek to the end and back, read, close, in that order.
  std::vector<std::string> file_calls;
  for (const std::string& line : run.machine().CallLog()) {
    // The two characters after "int21 " are the DOS function number in hex.
    if (line.rfind("int21 ", 0) == 0) file_calls.push_back(line.substr(6, 2));
  }
  const std::vector<std::string> one_load = {"3D", "42", "42", "3F"};
  // std::equal reads four entries from file_calls without checking its length, so a short log must
  // stop the test here.
  ASSERT_GE(file_calls.size(), 5u);
  EXPECT_TRUE(std::equal(one_load.begin(), one_load.end(), file_calls.begin()));
  EXPECT_EQ(std::count(file_calls.begin(), file_calls.end(), "3E"), 3);
  EXPECT_EQ(std::count(file_calls.begin(), file_calls.end(), "3D"), 3);
}

}  // namespace
}  // namespace musictest
