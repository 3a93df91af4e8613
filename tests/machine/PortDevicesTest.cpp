// Port-level behaviour of the machine's small devices: the DAC, the attribute controller, the
// interrupt controllers and the keyboard controller, and the unmapped ports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "machine/Api.h"
#include "tests/support/MachineRun.h"

namespace {

using testsupport::MachineRun;

void NoLoad() {}

std::vector<uint8_t> g_bytes;
std::vector<int> g_lines;

TEST(PortDevices, DacStoresSixBitEntriesAndMovesOnAfterEachTriple) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    RealModeRegisters r;
    r.ax = 0x0013;
    RealModeInterrupt(0x10, r);
    Out8(0x3C8, 254);
    const uint8_t components[] = {0xFF, 0x40, 0x3F, 1, 2, 3, 4, 5, 6, 7};
    for (uint8_t c : components) Out8(0x3C9, c);  // 254, 255, then 0 and one component of 1
    Out8(0x3C7, 254);
    g_bytes.clear();
    for (int i = 0; i < 6; ++i) g_bytes.push_back(In8(0x3C9));
    g_bytes.push_back(In8(0x3C8));  // the write index, waiting at entry 1
    PaceFrame();
  }));
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x3F, 0x00, 0x3F, 1, 2, 3, 1}));
  const MachineRun::Frame& frame = run.refreshes.back();
  EXPECT_EQ(frame.dac[0], 4);
  EXPECT_EQ(frame.dac[2], 6);
  EXPECT_EQ(frame.dac[3], 0) << "entry 1 is stored only with its third component";
}

TEST(PortDevices, AttributeFlipFlopTakesIndexThenDataAndStatusReadResetsIt) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    In8(0x3DA);
    Out8(0x3C0, 0x31);
    Out8(0x3C0, 0x2A);  // border 0x2A
    PaceFrame();
    Out8(0x3C0, 0x17);  // left in the data state by nothing: this is an index again...
    Out8(0x3C0, 0x31);  // ...and this its data (register 0x17 does not exist)
    PaceFrame();
    In8(0x3DA);  // index state
    Out8(0x3C0, 0x31);
    In8(0x3DA);  // a status read between index and data starts over
    Out8(0x3C0, 0x31);
    Out8(0x3C0, 0x05);
    PaceFrame();
  }));
  ASSERT_GE(run.refreshes.size(), 3u);
  const size_t n = run.refreshes.size();
  EXPECT_EQ(run.refreshes[n - 3].border, 0x2A);
  EXPECT_EQ(run.refreshes[n - 2].border, 0x2A);
  EXPECT_EQ(run.refreshes[n - 1].border, 0x05);
}

TEST(PortDevices, UnmappedPortsReadFF) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_bytes.clear();
    for (uint16_t port : {0x010, 0x246, 0x2FF, 0x3FF, 0x400, 0xFFFF}) g_bytes.push_back(In8(port));
    Out8(0x2FF, 0x12);
  }));
  EXPECT_EQ(g_bytes, std::vector<uint8_t>(6, 0xFF)) << "no card unless one is fitted";
}

// Raises timer and keyboard lines together and records the order the handlers run in.
void RecordTimer() {
  g_lines.push_back(0);
  Out8(0x20, 0x20);
}
void RecordKeyboard() {
  g_lines.push_back(1);
  g_bytes.push_back(In8(0x60));
  Out8(0x20, 0x20);
}
void RecordKeyboardNoEoi() {
  g_lines.push_back(1);
  g_bytes.push_back(In8(0x60));
}
// Clears the record and puts RecordTimer on the timer's line and `keyboard` on the keyboard's.
void RecordLines(void (*keyboard)()) {
  g_lines.clear();
  g_bytes.clear();
  SetInterruptHandler(0, &RecordTimer);
  SetInterruptHandler(1, keyboard);
}

TEST(PortDevices, InterruptControllerMasksPrioritiesAndEndOfInterrupt) {
  MachineRun run;
  // The first timer tick (divisor 0) is at 54.9 ms; a key falls due at the same time.
  run.Key(54'925'000, 0x1E);
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    const uint8_t master_mask = In8(0x21), slave_mask = In8(0xA1);
    RecordLines(&RecordKeyboard);
    g_bytes.push_back(master_mask);
    g_bytes.push_back(slave_mask);
    DisableInterrupts();
    Out8(0x21, 0xB8 | 0x01);                                    // timer masked
    while ((In8(0x20) & 0x03) != 0x03) In8(0x3DA), In8(0x3DA);  // wait until both are requested
    Out8(0x20, 0x0B);
    g_bytes.push_back(In8(0x20));  // in service: none yet
    Out8(0x20, 0x0A);
    EnableInterrupts();  // only the keyboard may go
    g_lines.push_back(-1);
    Out8(0x21, 0xB8);  // the held-back timer request goes now
    g_lines.push_back(-2);
  }));
  EXPECT_EQ(g_bytes[0], 0xB8);
  EXPECT_EQ(g_bytes[1], 0x9F);
  EXPECT_EQ(g_bytes[2], 0x00);
  EXPECT_EQ(g_lines, (std::vector<int>{1, -1, 0, -2}));
}

TEST(PortDevices, LineInServiceHoldsBackLowerPrioritiesUntilItsEnd) {
  MachineRun run;
  run.Key(1'000'000, 0x1E);
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    RecordLines(&RecordKeyboardNoEoi);
    Halt();  // the key, not ended
    g_lines.push_back(-1);
    Out8(0x20, 0x0B);
    g_bytes.push_back(In8(0x20));  // keyboard in service
    Halt();                        // the timer has the higher priority: it still runs
    Out8(0x20, 0x0B);
    g_bytes.push_back(In8(0x20));
    Out8(0x20, 0x61);  // specific end for line 1
    g_bytes.push_back(In8(0x20));
  }));
  EXPECT_EQ(g_lines, (std::vector<int>{1, -1, 0}));
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1E, 0x02, 0x02, 0x00}));
}

TEST(PortDevices, SlaveLinesReachTheProcessorThroughLineTwo) {
  MachineRun run;
  run.config.sound_card = machine::SoundCardConfig{};
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_lines.clear();
    SetInterruptHandler(11, [] {
      g_lines.push_back(11);
      In8(0x246);
      Out8(0xA0, 0x20);
      Out8(0x20, 0x20);
    });
    // The card's timer 2 every step, its interrupts on.
    for (const auto [reg, value] : {std::pair{0x4C, 0x05}, {0x47, 0xFF}, {0x45, 0x08}}) {
      Out8(0x343, static_cast<uint8_t>(reg));
      Out8(0x345, static_cast<uint8_t>(value));
    }
    Out8(0x248, 4);
    Out8(0x249, 2);
    for (int i = 0; i < 10; ++i) In8(0x3DA), In8(0x3DA);  // about 1 ms: masked, nothing runs
    g_lines.push_back(-1);
    Out8(0xA1, 0x9F & ~0x08);  // unmask line 11: the held-back request is taken at once
    Out8(0x21, 0xB8 | 0x04);   // cascade masked: the slave is cut off
    for (int i = 0; i < 10; ++i) In8(0x3DA), In8(0x3DA);
    g_lines.push_back(-2);
  }));
  EXPECT_EQ(g_lines, (std::vector<int>{-1, 11, -2}));
}

TEST(PortDevices, KeyboardDeliversOneByteAtATimeIncludingPrefixes) {
  MachineRun run;
  // Grey Right pressed and released, then A, all scheduled at the same instant.
  for (uint8_t byte : {0xE0, 0x4D, 0xE0, 0xCD, 0x1E, 0x9E}) run.Key(10'000'000, byte);
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_bytes.clear();
    g_lines.clear();
    SetInterruptHandler(1, [] {
      const uint8_t first = In8(0x60);
      g_bytes.push_back(first);
      g_bytes.push_back(In8(0x60));  // the same byte again: the next waits for the end
      g_lines.push_back(static_cast<int>(In8(0x64) & 1));
      Out8(0x20, 0x20);
    });
    while (g_bytes.size() < 12) Halt();
  }));
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xE0, 0xE0, 0x4D, 0x4D, 0xE0, 0xE0, 0xCD, 0xCD, 0x1E,
                                           0x1E, 0x9E, 0x9E}));
  EXPECT_EQ(g_lines, std::vector<int>(6, 0));
  EXPECT_GE(run.machine().Now(), 10'000'000u);
}

TEST(PortDevices, BiosKeyboardHandlerFillsTheKeyRing) {
  MachineRun run;
  run.TypeKey(5'000'000, 0x1E);        // a
  run.TypeKey(6'000'000, 0x4D, true);  // grey Right: 0xE0 prefixes are not keys
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    while (LinearPointer(0x41C)[0] != 0x22) Halt();
    for (int i = 0; i < 8; ++i) Halt();
    g_bytes.assign(LinearPointer(0x41A), LinearPointer(0x41A) + 8);
  }));
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1E, 0x00, 0x22, 0x00, 'a', 0x1E, 0x00, 0x4D}));
}

}  // namespace
