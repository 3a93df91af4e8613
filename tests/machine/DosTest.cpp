// DOS on the stand-in PC: files in the data directory (open, read, seek, close and their errors),
// console and error output, and the return to DOS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/Api.h"
#include "tests/support/MachineRun.h"

namespace {

using testsupport::MachineRun;

constexpr uint32_t kBuffer = 0x30000;  // the low pool: conventional memory for reads
uint32_t g_name = 0;                   // a 128-byte name buffer in the program image

void PlaceName() { g_name = LinearAddress(PlaceStatic(128, nullptr)); }

RealModeRegisters Int21(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint32_t address = 0) {
  RealModeRegisters r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.ds = static_cast<uint16_t>(address >> 4);
  r.dx = static_cast<uint16_t>(address & 0xF);
  RealModeInterrupt(0x21, r);
  return r;
}

RealModeRegisters Open(const char* name, uint8_t mode) {
  std::strcpy(reinterpret_cast<char*>(LinearPointer(g_name)), name);
  return Int21(static_cast<uint16_t>(0x3D00 | mode), 0, 0, g_name);
}

RealModeRegisters Seek(uint16_t handle, uint8_t origin, uint32_t offset) {
  RealModeRegisters r;
  r.ax = static_cast<uint16_t>(0x4200 | origin);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  RealModeInterrupt(0x21, r);
  return r;
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// A result in the order a program saw it: AX, then the carry (as 1 or 0).
std::vector<uint32_t> g_results;
std::vector<uint8_t> g_read;
void Note(const RealModeRegisters& r) {
  g_results.push_back(r.ax);
  g_results.push_back(r.carry);
}

TEST(Dos, OpensReadsSeeksAndClosesAFileFoundInAnyCase) {
  MachineRun run;
  run.WriteFile("Data.Bin", Pattern(1000));
  ASSERT_EQ(0, run.Run(&PlaceName, [] {
    g_results.clear();
    In8(0x3DA), In8(0x3DA);  // a little later than 0
    const RealModeRegisters open = Open("data.BIN", 0x02);
    Note(open);
    const uint16_t h = open.ax;
    Note(Int21(0x3F00, h, 100, kBuffer));     // 100 bytes from 0
    RealModeRegisters seek = Seek(h, 1, 50);  // to 150
    g_results.push_back(uint32_t{seek.dx} << 16 | seek.ax);
    Note(Int21(0x3F00, h, 1, kBuffer + 100));       // byte 150
    seek = Seek(h, 2, static_cast<uint32_t>(-10));  // 10 before the end
    g_results.push_back(uint32_t{seek.dx} << 16 | seek.ax);
    Note(Int21(0x3F00, h, 768, kBuffer + 101));      // only 10 left, no error
    Note(Int21(0x3F00, h, 768, kBuffer + 111));      // then 0
    Note(Int21(0x3F00, h, 0, kBuffer));              // a read of 0 gives 0
    Note(Seek(h, 1, static_cast<uint32_t>(-2000)));  // before the start: refused
    Note(Int21(0x3E00, h));
    Note(Int21(0x3E00, h));  // closed already
    Note(Int21(0x3F00, h, 10, kBuffer));
    Note(Seek(h, 0, 0));
    g_read.assign(LinearPointer(kBuffer), LinearPointer(kBuffer) + 111);
  }));
  EXPECT_EQ(g_results, (std::vector<uint32_t>{5, 0, 100,  0, 150,    1, 0, 990, 10, 0, 0, 0,
                                              0, 0, 0x19, 1, 0x3E00, 0, 6, 1,   6,  1, 6, 1}));
  const std::vector<uint8_t> pattern = Pattern(1000);
  std::vector<uint8_t> expected(pattern.begin(), pattern.begin() + 100);
  expected.push_back(pattern[150]);
  expected.insert(expected.end(), pattern.end() - 10, pattern.end());
  EXPECT_EQ(g_read, expected);
  const auto opened = run.machine().FileOpenedAt("DATA.bin");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, 63555u);
  EXPECT_FALSE(run.machine().FileOpenedAt("other.bin").has_value());
  const std::vector<std::string>& log = run.machine().CallLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "int21 3D name=data.BIN mode=02 -> handle=5"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "int21 3F handle=5 count=768 -> read=10"), log.end());
}

TEST(Dos, ReadPlacesTheBytesAtTheDestination) {
  MachineRun run;
  run.WriteFile("quorvint.dat", Pattern(70000));
  ASSERT_EQ(0, run.Run(&PlaceName, [] {
    const uint16_t h = Open("QUORVINT.DAT", 0).ax;
    Int21(0x3F00, h, 0xFFF0, kBuffer);
    Int21(0x3F00, h, 16, kBuffer + 0xFFF0);
    Seek(h, 0, 69990);
    Int21(0x3F00, h, 10, 0xFFFF6);  // the last byte just below 1 MB
    g_read.assign(LinearPointer(kBuffer), LinearPointer(kBuffer) + 0x10000);
    g_read.insert(g_read.end(), LinearPointer(0xFFFF6), LinearPointer(0xFFFF6) + 10);
  }));
  std::vector<uint8_t> expected = Pattern(70000);
  expected.resize(0x10000);
  const std::vector<uint8_t> all = Pattern(70000);
  expected.insert(expected.end(), all.begin() + 69990, all.end());
  EXPECT_EQ(g_read, expected);
}

struct NameCase {
  const char* name;
  uint8_t mode;
  uint16_t error;  // 0: opens
};
const NameCase kNameCases[] = {
    {"inside.dat", 0, 0},
    {"INSIDE.DAT", 2, 0},
    {"../outside.dat", 0, 3},
    {"..\\outside.dat", 0, 3},
    {"C:INSIDE.DAT", 0, 3},
    {"sub/inside.dat", 0, 3},
    {"..", 0, 2},
    {".", 0, 2},
    {"missing.dat", 0, 2},
    {"linked.dat", 0, 0},  // a link to a file elsewhere, as installed data often is
    {"LINKED.DAT", 0, 0},
    {"nowhere.dat", 0, 2},  // a link that leads nowhere
    {"loop.dat", 0, 2},     // a link to itself
    {"subdir.dat", 0, 2},   // a link to a folder
    {"pipe.dat", 0, 2},     // a named pipe: never opened, so never waited on
    {"toolongname.dat", 0, 2},
    {"inside.data", 0, 2},
    {"", 0, 2},
    {"readonly.dat", 0, 0},
    {"readonly.dat", 2, 5},
    {"readonly.dat", 1, 5},
    {"inside.dat", 3, 12},
    {"sub", 0, 2},
};
constexpr size_t kNameCaseCount = sizeof kNameCases / sizeof kNameCases[0];

// Names that leave the folder are refused; a link inside it to a file elsewhere is followed.
TEST(Dos, OpenFindsOnlyFilesInsideTheDataDirectory) {
  MachineRun run;
  run.WriteFile("inside.dat", "in");
  run.WriteFile("readonly.dat", "ro");
  std::filesystem::permissions(run.DataDir() / "readonly.dat", std::filesystem::perms::owner_read);
  std::filesystem::create_directory(run.DataDir() / "sub");
  std::ofstream(run.DataDir() / "sub" / "inside.dat") << "deeper";
  const std::filesystem::path outside = run.DataDir().parent_path() / "outside.dat";
  std::ofstream(outside) << "out";
  std::filesystem::create_symlink(outside, run.DataDir() / "linked.dat");
  std::filesystem::create_symlink(run.DataDir() / "gone.dat", run.DataDir() / "nowhere.dat");
  std::filesystem::create_symlink("loop.dat", run.DataDir() / "loop.dat");
  std::filesystem::create_directory_symlink(run.DataDir() / "sub", run.DataDir() / "subdir.dat");
#ifndef __EMSCRIPTEN__  // node's file system makes a plain file: the pipe's name stays missing
  ASSERT_EQ(mkfifo((run.DataDir() / "pipe.dat").c_str(), 0600), 0);
#endif
  ASSERT_EQ(0, run.Run(&PlaceName, [] {
    g_results.clear();
    for (const NameCase& c : kNameCases) {
      const RealModeRegisters r = Open(c.name, c.mode);
      g_results.push_back(r.carry ? r.ax : 0);
      if (!r.carry) Int21(0x3E00, r.ax);
    }
  }));
  std::filesystem::remove(outside);
  ASSERT_EQ(g_results.size(), kNameCaseCount);
  for (size_t i = 0; i < kNameCaseCount; ++i) {
    EXPECT_EQ(g_results[i], kNameCases[i].error)
        << kNameCases[i].name << " mode " << int{kNameCases[i].mode};
  }
}

TEST(Dos, ReadOutsideConventionalMemoryIsRefused) {
  MachineRun run;
  run.WriteFile("f.dat", Pattern(100));
  ASSERT_EQ(0, run.Run(&PlaceName, [] {
    g_results.clear();
    const uint16_t h = Open("f.dat", 0).ax;
    Note(Int21(0x3F00, h, 11, 0xFFFF6));  // one byte past 1 MB
    RealModeRegisters r;                  // FFFF:0010 is 1 MB itself
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = 1;
    r.ds = 0xFFFF;
    r.dx = 0x10;
    RealModeInterrupt(0x21, r);
    Note(r);
    Note(Int21(0x3F00, h, 4, 0xFFFFC));   // still fits
    Note(Int21(0x4000, 1, 11, 0xFFFF6));  // a write's source too
    Note(Int21(0x4000, h, 4, kBuffer));   // and nothing is written to a file
  }));
  EXPECT_EQ(g_results, (std::vector<uint32_t>{5, 1, 5, 1, 4, 0, 5, 1, 5, 1}));
  EXPECT_EQ(std::filesystem::file_size(run.DataDir() / "f.dat"), 100u);
}

TEST(Dos, FifteenFilesCanBeOpenAtOnce) {
  MachineRun run;
  run.WriteFile("f.dat", "x");
  ASSERT_EQ(0, run.Run(&PlaceName, [] {
    g_results.clear();
    for (int i = 0; i < 16; ++i) Note(Open("f.dat", 0));
    Note(Int21(0x3E00, 9));
    Note(Open("f.dat", 0));  // the lowest free handle again
  }));
  std::vector<uint32_t> expected;
  for (uint32_t handle = 5; handle < 20; ++handle) expected.insert(expected.end(), {handle, 0});
  expected.insert(expected.end(), {4, 1, 0x3E00, 0, 9, 0});
  EXPECT_EQ(g_results, expected);
}

TEST(Dos, PrintGoesToTheConsoleAndTheTextScreen) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&PlaceName, [] {
    char* text = reinterpret_cast<char*>(LinearPointer(g_name));
    std::strcpy(text, "ab\r\ncd$ef");
    Int21(0x0900, 0, 0, g_name);
    std::strcpy(text, "!");
    Int21(0x4000, 1, 1, g_name);
    std::strcpy(text, "oops\n");
    Int21(0x4000, 2, 5, g_name);
    for (int i = 0; i < 30; ++i) {  // scrolls: "ab" and "cd!" go off the top
      std::strcpy(text, "\r\nline$");
      Int21(0x0900, 0, 0, g_name);
    }
    PaceFrame();
  }));
  EXPECT_EQ(run.console.substr(0, 7), "ab\r\ncd!");
  EXPECT_EQ(run.errors, "oops\n");
  const std::vector<uint8_t>& text = run.refreshes.back().text;
  const auto cell = [&](int row, int column) { return text[(row * 80 + column) * 2]; };
  EXPECT_EQ(cell(0, 0), 'l');
  EXPECT_EQ(cell(24, 3), 'e');
  EXPECT_EQ(cell(24, 4), ' ');
  EXPECT_EQ(text[(24 * 80 + 3) * 2 + 1], 0x07);
}

TEST(Dos, ReturnToDosUnwindsToRunWithTheExitCode) {
  static bool after = false;
  {
    MachineRun run;
    EXPECT_EQ(42, run.Run(&PlaceName, [] {
      Int21(0x4C2A);
      after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_EQ(run.machine().CallLog().back(), "int21 4C code=42");
  }
  {
    MachineRun run;
    EXPECT_EQ(0, run.Run(&PlaceName, [] {}));  // returning from the entry is code 0
  }
  {
    MachineRun run;
    run.time_limit_ns = 100'000'000;  // the harness aborts a run that never ends
    EXPECT_EQ(MachineRun::kTimeLimitExit, run.Run(&PlaceName, [] {
      for (;;) Halt();
    }));
    EXPECT_GE(run.machine().Now(), 100'000'000u);
  }
}

}  // namespace
