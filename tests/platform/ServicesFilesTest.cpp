// The single current file on the stand-in PC: how ReadFile splits a read into DOS calls (seen in
// the machine's call log) and where the bytes land, reads at the end of the file, and what a
// failed open leaves for the calls after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/ServicesFixture.h"

namespace {

using servicestest::DosReads;
using servicestest::LoadServices;
using servicestest::LogLines;
using servicestest::Pattern;
using testsupport::MachineRun;

// Runs short programs against the file services and compares what the calls returned, which bytes
// landed in memory and which DOS calls the machine logged. The read test walks a table: each row
// gets its own machine, ReadOnce finds the row through g_case, and its findings come back in
// globals because the program takes no arguments. The other two tests run a fixed script whose
// steps go into g_steps; their assertions pick steps by index, so adding or moving a Record call
// shifts what those indexes mean.
constexpr uint32_t kFileBytes = 140000;
// A marker, not an address: Destination tests for it before it would call LinearPointer.
constexpr uint32_t kHostDestination = 0xFFFFFFFF;  // a buffer of the host, outside the machine

struct ReadCase {
  const char* what;
  uint32_t destination;  // linear address, or kHostDestination
  uint32_t seek;         // where the read starts in the file
  uint32_t count;
  std::vector<std::string> dos_reads;
  uint32_t delivered;
};

const ReadCase* g_case = nullptr;
// Must be larger than the longest host read by at least one byte, because ReadOnce also looks at
// the byte behind the delivered ones.
std::vector<uint8_t> g_host(70000);
// The pattern moves on by one every 256 bytes (offset 0 holds 1, offset 256 holds 2), so a
// 4096-byte chunk put in the wrong place does not match the file.
std::vector<uint8_t> g_file = Pattern(kFileBytes);
uint32_t g_delivered = 0;
bool g_failed = true;
long g_first_wrong = -1;  // the first delivered byte that differs from the file
int g_after = -1;         // the byte right behind the delivered ones

uint8_t* Destination() {
  return g_case->destination == kHostDestination ? g_host.data()
                                                 : LinearPointer(g_case->destination);
}

void ReadOnce() {
  // Takes the open and seek results, so that g_failed speaks for the read alone.
  bool failed = true;
  OpenFile(ResourceFileName, failed);
  SeekFile(g_case->seek, 0, failed);
  uint8_t* destination = Destination();
  g_delivered = ReadFile(destination, g_case->count, g_failed);
  g_first_wrong = -1;
  for (uint32_t i = 0; i < g_delivered && g_first_wrong < 0; ++i) {
    if (destination[i] != g_file[g_case->seek + i]) g_first_wrong = i;
  }
  // The destination starts out zeroed, so a value other than 0 here means the read wrote too far.
  // When nothing was delivered, this is the first byte of the destination.
  g_after = destination[g_delivered];
  ExitProgram(0);
}

TEST(ServicesReadFile, SplitsReadsAndPlacesBytesBackToBack) {
  // The expected splits follow from the destination's end. Up to and including an end at exactly
  // 0x100000, DOS reads in place, at most 65520 bytes a call: 65536 becomes 65520 + 16. One byte
  // further and everything goes in pieces of up to 4096: 10001 becomes 4096 + 4096 + 1809. A short
  // read is followed by a request for the remainder, and a read of 0 ends it: 70000 with 65530
  // left asks for 65520, 4480 (gets 10) and 4470 (gets 0).
  const std::vector<ReadCase> cases = {
      {"65536 below 1 MB: 65520, then 16 right behind",
       0x30000,
       0,
       65536,
       {"count=65520 -> read=65520", "count=16 -> read=16"},
       65536},
      {"64000 below 1 MB: one read", 0x30000, 5, 64000, {"count=64000 -> read=64000"}, 64000},
      {"last byte just below 1 MB: in place",
       0x100000 - 10000,
       0,
       10000,
       {"count=10000 -> read=10000"},
       10000},
      {"one byte more: all through the bounce buffer",
       0x100000 - 10000,
       0,
       10001,
       {"count=4096 -> read=4096", "count=4096 -> read=4096", "count=1809 -> read=1809"},
       10001},
      {"above 1 MB: bounce buffer",
       0x200000,
       3,
       9000,
       {"count=4096 -> read=4096", "count=4096 -> read=4096", "count=808 -> read=808"},
       9000},
      {"a host buffer: bounce buffer",
       kHostDestination,
       100,
       5000,
       {"count=4096 -> read=4096", "count=904 -> read=904"},
       5000},
      {"768 bytes 10 before the end: 10, then the end",
       0x30000,
       kFileBytes - 10,
       768,
       {"count=768 -> read=10", "count=758 -> read=0"},
       10},
      {"at the end: 0", 0x30000, kFileBytes, 768, {"count=768 -> read=0"}, 0},
      {"0 bytes: no DOS read", 0x30000, 0, 0, {}, 0},
      {"two chunks up to the end below 1 MB",
       0x30000,
       kFileBytes - 65530,
       70000,
       {"count=65520 -> read=65520", "count=4480 -> read=10", "count=4470 -> read=0"},
       65530},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh machine for each row, so its call log holds only this row's reads and its memory has
    // nothing from the row before.
    MachineRun run;
    run.WriteFile("QUORVINT.DAT", g_file);
    g_case = &c;
    // The host buffer outlives the machines, so the previous row's bytes have to be wiped for the
    // check of g_after to hold.
    std::fill(g_host.begin(), g_host.end(), 0);
    ASSERT_EQ(run.Run(LoadServices, ReadOnce), 0);
    EXPECT_EQ(DosReads(run), c.dos_reads);
    EXPECT_EQ(g_delivered, c.delivered);
    EXPECT_FALSE(g_failed);
    EXPECT_EQ(g_first_wrong, -1);
    EXPECT_EQ(g_after, 0) << "nothing is written past the delivered bytes";
  }
}

// What each step of a scripted run gave, in order.
struct Step {
  bool failed;
  uint32_t result;
};
std::vector<Step> g_steps;

void Record(bool failed, uint32_t result) { g_steps.push_back({failed, result}); }

TEST(ServicesFiles, FailedOpenLeavesNoCurrentFile) {
  MachineRun run;
  run.WriteFile("QUORVINT.DAT", g_file);
  g_steps.clear();
  ASSERT_EQ(run.Run(LoadServices,
                    [] {
                      static char missing[] = "absent.dat";
                      bool failed = false;
                      OpenFile(ResourceFileName, failed);
                      Record(failed, 0);
                      // A name outside conventional memory never reaches DOS.
                      OpenFile(missing, failed);
                      Record(failed, 0);
                      // Makes a good file current again, so that the seek and reads below show
                      // that the failed open gave it up. This call's own flag is overwritten
                      // unrecorded.
                      OpenFile(ResourceFileName, failed);
                      OpenFile(FirstModuleName, failed);  // not there
                      Record(failed, 0);
                      uint32_t position = SeekFile(100, 0, failed);
                      Record(failed, position);
                      // The two reads differ only in destination: this one lies below 1 MB, the
                      // next above it, so both the direct path and the bounce buffer meet the
                      // missing file.
                      uint32_t read = ReadFile(LinearPointer(0x30000), 768, failed);
                      Record(failed, read);
                      read = ReadFile(LinearPointer(0x200000), 768, failed);
                      Record(failed, read);
                      ExitProgram(0);
                    }),
            0);
  ASSERT_EQ(g_steps.size(), 6u);
  EXPECT_FALSE(g_steps[0].failed);
  EXPECT_TRUE(g_steps[1].failed);
  EXPECT_TRUE(g_steps[2].failed);
  for (int i = 3; i < 6; ++i) {
    EXPECT_TRUE(g_steps[i].failed) << "step " << i;
    EXPECT_EQ(g_steps[i].result, 0u) << "step " << i;
  }
  EXPECT_EQ(LogLines(run, "int21 3D name=absent").size(), 0u);
  EXPECT_EQ(LogLines(run, "int21 3D name=quorvint.s3m mode=00 -> error=").size(), 1u);
  // Each failing read is one refused DOS call, not a loop.
  EXPECT_EQ(DosReads(run),
            (std::vector<std::string>{"count=768 -> error=6", "count=768 -> error=6"}));
}

TEST(ServicesFiles, OpensForReadingOnlyAndReplacesTheHandleWithoutClosing) {
  MachineRun run;
  std::vector<uint8_t> module(300, 0x5A);
  run.WriteFile("QUORVINT.DAT", g_file);
  run.WriteFile("QUORVINT.S3M", module);
  // Without write permission, an open that asked for write access would normally be refused. The
  // log check for mode=00 below covers the same rule where permissions are not enforced.
  ASSERT_EQ(chmod((run.DataDir() / "QUORVINT.DAT").c_str(), 0444), 0);
  g_steps.clear();
  ASSERT_EQ(run.Run(LoadServices,
                    [] {
                      bool failed = true;
                      OpenFile(ResourceFileName, failed);
                      Record(failed, CurrentHandle);
                      // Each call before its Record: the order in which a call's arguments
                      // are evaluated is the compiler's choice.
                      // Positions travel as two 16-bit halves: both must arrive.
                      uint32_t result = SeekFile(0, 2, failed);
                      Record(failed, result);
                      // Neither position fits in 16 bits: the end, 140000, is 2 and 0x22E0 as
                      // halves, and 0x12345 is 1 and 0x2345. Losing a high half would give 8928 or
                      // 9029.
                      result = SeekFile(0x12345, 0, failed);
                      Record(failed, result);
                      OpenFile(FirstModuleName, failed);
                      Record(failed, CurrentHandle);
                      uint8_t* at = LinearPointer(0x30000);
                      // Asks for more than the module's 300 bytes, so the count that comes back
                      // must be the short one.
                      result = ReadFile(at, 1000, failed);
                      Record(failed, result);
                      // Tells the two files apart: the module is filled with 0x5A, while the data
                      // file begins with 1.
                      Record(false, at[0]);
                      CloseFile();
                      result = ReadFile(at, 10, failed);
                      Record(failed, result);
                      ExitProgram(0);
                    }),
            0);
  ASSERT_EQ(g_steps.size(), 7u);
  const uint32_t first_handle = g_steps[0].result;
  EXPECT_FALSE(g_steps[0].failed) << "a read-only file opens";
  EXPECT_EQ(g_steps[1].result, kFileBytes);
  EXPECT_EQ(g_steps[2].result, 0x12345u);
  EXPECT_FALSE(g_steps[3].failed);
  // DOS hands out the lowest free handle, so a closed first file would have given its number to
  // the second.
  EXPECT_NE(g_steps[3].result, first_handle) << "the first file is still open";
  EXPECT_EQ(g_steps[4].result, 300u);
  EXPECT_EQ(g_steps[5].result, 0x5Au);
  EXPECT_TRUE(g_steps[6].failed) << "no current file after CloseFile";
  EXPECT_EQ(LogLines(run, "int21 3D ").size(), 2u);
  for (const std::string& open : LogLines(run, "int21 3D ")) {
    EXPECT_NE(open.find(" mode=00 "), std::string::npos) << open;
  }
  // The only close is the explicit one, of the module.
  EXPECT_EQ(LogLines(run, "int21 3E "),
            std::vector<std::string>{"handle=" + std::to_string(g_steps[3].result) + " -> ok"});
  // The whole list is compared, so it also shows that neither opening nor reading issues a seek of
  // its own.
  EXPECT_EQ(
      LogLines(run, "int21 42 "),
      (std::vector<std::string>{
          "handle=" + std::to_string(first_handle) + " origin=2 offset=0 -> position=140000",
          "handle=" + std::to_string(first_handle) + " origin=0 offset=74565 -> position=74565"}));
}

}  // namespace
