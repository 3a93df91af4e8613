// The BIOS and the extender's hand-over on the stand-in PC: video mode sets, interrupts that fall
// due during a real-mode call, the start-up information and the program image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/Api.h"
#include "machine/Machine.h"
#include "tests/support/MachineRun.h"

namespace {

using testsupport::MachineRun;

// An empty load step, for tests that place nothing in PC memory before the program starts.
void NoLoad() {}

void SetMode(uint8_t mode) {
  RealModeRegisters r;
  // The mode is a single byte, so AH stays 0, which is the BIOS function that sets a video mode:
  // 0x13 gives AX = 0x0013.
  r.ax = mode;
  RealModeInterrupt(0x10, r);
}

TEST(Bios, Mode13ClearsScreenAndBorderAndLoadsTheStandardPalette) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    SetMode(0x13);
    std::memset(LinearPointer(kScreenAddress), 0x55, 64000);
    // Reading the status port resets the attribute controller's flip-flop, so the next write to
    // 0x3C0 is taken as an index and not as data.
    In8(0x3DA);
    // Index 0x11 is the border colour. Bit 5 (0x20) is set with it to keep the display on, and the
    // write after it supplies the colour.
    Out8(0x3C0, 0x31);
    Out8(0x3C0, 9);
    // Selects entry 0 once; the DAC then steps through red, green and blue and on to the next
    // entry by itself, so 768 writes fill the palette.
    Out8(0x3C8, 0);
    for (int i = 0; i < 768; ++i) Out8(0x3C9, 0x11);
    // Lets a refresh show the spoiled screen, border and palette before the second mode set.
    // Without it there would be no "before" frame to compare.
    PaceFrame();
    SetMode(0x13);
    PaceFrame();
  }));
  // The last two refreshes are the ones on either side of the second mode set.
  const MachineRun::Frame& before = run.refreshes[run.refreshes.size() - 2];
  const MachineRun::Frame& after = run.refreshes.back();
  EXPECT_EQ(before.border, 9);
  EXPECT_EQ(before.screen[100], 0x55);
  EXPECT_EQ(after.mode, 0x13);
  EXPECT_EQ(after.border, 0);
  EXPECT_EQ(after.screen, std::vector<uint8_t>(64000, 0));
  struct Colour {
    int index;
    uint8_t r, g, b;
  };
  // Components are 6-bit, 0 to 63. The picks cover the 16 text colours, the greys from 16 to 31,
  // points in the colour ranges from 32 on, and the black entries at the end.
  const Colour kColours[] = {
      {0, 0, 0, 0},     {1, 0, 0, 42},    {6, 42, 21, 0},    {7, 42, 42, 42},   {8, 21, 21, 21},
      {14, 63, 63, 21}, {15, 63, 63, 63}, {16, 0, 0, 0},     {23, 24, 24, 24},  {31, 63, 63, 63},
      {32, 0, 0, 63},   {33, 16, 0, 63},  {36, 63, 0, 63},   {40, 63, 0, 0},    {44, 63, 63, 0},
      {45, 47, 63, 0},  {48, 0, 63, 0},   {52, 0, 63, 63},   {55, 0, 16, 63},   {56, 31, 31, 63},
      {81, 49, 45, 63}, {93, 58, 63, 45}, {104, 0, 0, 28},   {128, 14, 14, 28}, {152, 20, 20, 28},
      {176, 0, 0, 16},  {200, 8, 8, 16},  {247, 11, 12, 16}, {248, 0, 0, 0},    {255, 0, 0, 0},
  };
  for (const Colour& c : kColours) {
    EXPECT_EQ(after.dac[3 * c.index + 0], c.r) << c.index;
    EXPECT_EQ(after.dac[3 * c.index + 1], c.g) << c.index;
    EXPECT_EQ(after.dac[3 * c.index + 2], c.b) << c.index;
  }
  EXPECT_EQ(run.machine().CallLog().back(), "int10 00 mode=13");
}

// The programs passed to Run are lambdas without captures, so they hand their results to the test
// through variables at this level.
std::vector<uint8_t> g_bytes;

TEST(Bios, Mode03ClearsTheTextAndHomesTheCursor) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    // Linear 0x30000 is segment 0x3000 times 16, which is why DS is set to 0x3000 below. DOS
    // function 9 prints up to the '$' and leaves it out.
    std::strcpy(reinterpret_cast<char*>(LinearPointer(0x30000)), "hello\r\nworld$");
    RealModeRegisters r;
    r.ax = 0x0900;
    r.ds = 0x3000;
    RealModeInterrupt(0x21, r);
    g_bytes.assign(LinearPointer(0x450), LinearPointer(0x450) + 2);  // column 5, row 1
    SetMode(0x13);
    // Fills all 80 x 25 cells, two bytes each, so that the blank text checked below can only come
    // from the mode set.
    std::memset(LinearPointer(0xB8000), 0x41, 4000);
    SetMode(0x03);
    // The BIOS data area keeps the current mode at 0x449 and the cursor's column and row at 0x450.
    g_bytes.insert(g_bytes.end(), LinearPointer(0x449), LinearPointer(0x449) + 1);
    g_bytes.insert(g_bytes.end(), LinearPointer(0x450), LinearPointer(0x450) + 2);
    PaceFrame();
  }));
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{5, 1, 0x03, 0, 0}));
  const MachineRun::Frame& frame = run.refreshes.back();
  EXPECT_EQ(frame.mode, 0x03);
  std::vector<uint8_t> blank;
  // Each cell is a space followed by attribute 7, light grey on black.
  for (int i = 0; i < 2000; ++i) blank.insert(blank.end(), {0x20, 0x07});
  EXPECT_EQ(frame.text, blank);
  EXPECT_EQ(frame.border, 0);
}

std::vector<std::string> g_events;

// Logs the scan code under its own label, so the event list shows which of the two handlers took
// each key. The write to port 0x20 ends the interrupt; without it the controller would hold back
// further keys.
void ProtectedKeyboard() {
  g_events.push_back("protected " + std::to_string(In8(0x60)));
  Out8(0x20, 0x20);
}
void RealModeKeyboard() {
  g_events.push_back("real mode " + std::to_string(In8(0x60)));
  Out8(0x20, 0x20);
}
// Lets virtual time pass with interrupts disabled, so that the key is pending when the program
// next calls DOS.
void PollFor(machine::TimeNs until_ns) {
  while (MachineRun::Current()->machine().Now() < until_ns) In8(0x3DA), In8(0x3DA);
}
void CallDos() {
  RealModeRegisters r;
  // DOS function 3Eh closes a handle, here 1, the standard output. What matters is that it is a
  // real-mode call during which a pending interrupt can arrive.
  r.ax = 0x3E00;
  r.bx = 1;
  RealModeInterrupt(0x21, r);
  // Logged after the call, so an event ahead of it in the list happened before DOS returned.
  g_events.push_back("returned");
}

TEST(Bios, InterruptsDuringARealModeCallGoThroughTheRealModeVector) {
  MachineRun run;
  // Three keys, at 1, 30 and 60 ms, one for each stage below. The log shows scan codes in decimal:
  // 0x1E is 30 and 0x30 is 48.
  run.Key(1'000'000, 0x1E);
  run.Key(30'000'000, 0x30);
  run.Key(60'000'000, 0x2E);
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_events.clear();
    SetInterruptHandler(0, [] { Out8(0x20, 0x20); });  // keep the timer quiet
    // Saved before it is replaced, so the last stage can put the BIOS's own handler back.
    const uint32_t bios_vector = GetRealModeVector(0x09);
    SetInterruptHandler(1, &ProtectedKeyboard);
    SetRealModeVector(0x09, RealModeCallback(&RealModeKeyboard));
    // Must come before the polling passes 1 ms; otherwise the protected-mode handler would take
    // the first key before DOS is called.
    DisableInterrupts();
    PollFor(10'000'000);
    CallDos();  // DOS enables interrupts: the key goes to the real-mode handler
    EnableInterrupts();
    PollFor(40'000'000);  // interrupts on: the protected-mode handler
    DisableInterrupts();
    SetRealModeVector(0x09, bios_vector);
    PollFor(70'000'000);
    CallDos();  // the BIOS's own handler: the key goes to its ring
    EnableInterrupts();
    // The first slot of the BIOS keyboard ring, character then scan code. It holds the third key
    // because the handlers above took the first two without storing them.
    g_bytes.assign(LinearPointer(0x41E), LinearPointer(0x41E) + 2);
  }));
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"real mode 30", "returned", "protected 48", "returned"}));
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{'c', 0x2E}));
}

TEST(Bios, DefaultProtectedHandlerPassesTheInterruptToTheRealModeVector) {
  MachineRun run;
  run.Key(1'000'000, 0x1E);
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    g_events.clear();
    // No protected-mode handler is set for the keyboard yet, so the key reaches this callback only
    // if the default handler passes it on.
    SetRealModeVector(0x09, RealModeCallback(&RealModeKeyboard));
    Halt();
    SetInterruptHandler(1, &ProtectedKeyboard);
    SetInterruptHandler(1, nullptr);  // back to the power-on handler
  }));
  EXPECT_EQ(g_events, (std::vector<std::string>{"real mode 30"}));
  // Passing nullptr must restore a real handler: neither the one just set nor none at all.
  EXPECT_NE(run.machine().CurrentHandler(1), &ProtectedKeyboard);
  EXPECT_NE(run.machine().CurrentHandler(1), nullptr);
}

StartupInfo g_startup;
std::string g_environment;
uint32_t g_placed[3];

TEST(Bios, StartupHandsOverPoolsMasksAndTheEnvironment) {
  MachineRun run;
  run.config.environment = {"PATH=C:\\"};
  run.config.sound_card = machine::SoundCardConfig{};
  run.config.low_pool_bytes = 0x1000;
  run.config.high_pool_bytes = 0x2000;
  ASSERT_EQ(0, run.Run(
                   [] {
                     // Three bytes are "ab" and its closing zero. The second block has a size but
                     // no initial contents.
                     g_placed[0] = LinearAddress(PlaceStatic(3, "ab"));
                     g_placed[1] = LinearAddress(PlaceStatic(5, nullptr));
                     // Static, because the test reads it through the machine after this function
                     // has returned.
                     static volatile uint8_t key_hit = 1;
                     RegisterSymbol("KeyHit", &key_hit, 1);
                   },
                   [] {
                     g_startup = Startup();
                     const uint8_t* psp = LinearPointer(g_startup.psp_address);
                     // Offset 0x2C of the PSP holds the environment's segment, low byte first;
                     // times 16 it is a linear address.
                     const uint32_t segment = psp[0x2C] | psp[0x2D] << 8;
                     const char* env = reinterpret_cast<const char*>(LinearPointer(segment * 16));
                     // Copied by count, since the block has zeros inside it: 9 bytes for PATH, 23
                     // for ULTRASND, a zero ending the list, a two-byte count and the first letter
                     // of the program's path make 36.
                     g_environment.assign(env, env + 36);
                     g_placed[2] = LinearAddress(&g_placed);  // a host variable
                   }));
  // Each pool's free range, from next to top, must be exactly the size configured above.
  EXPECT_EQ(g_startup.low_top - g_startup.low_next, 0x1000u);
  EXPECT_EQ(g_startup.high_top - g_startup.high_next, 0x2000u);
  EXPECT_LT(g_startup.low_top, 0xA0000u);
  EXPECT_GE(g_startup.high_next, 0x100000u);
  EXPECT_EQ(g_startup.master_mask, 0xB8);
  EXPECT_EQ(g_startup.slave_mask, 0x9F);
  EXPECT_EQ(g_environment, std::string("PATH=C:\\\0ULTRASND=240,5,5,11,11\0\0\1\0C:", 36));
  EXPECT_LT(g_placed[0], g_placed[1]);
  // The first block is 3 bytes long, so the second may not start any sooner.
  EXPECT_GE(g_placed[1], g_placed[0] + 3);
  EXPECT_LT(g_placed[1], g_startup.low_next);
  EXPECT_GT(g_placed[0], g_startup.psp_address);
  // An address outside PC memory has no linear address and gives all ones.
  EXPECT_EQ(g_placed[2], 0xFFFFFFFFu);
  const volatile uint8_t* key_hit = run.machine().Symbol("KeyHit");
  ASSERT_NE(key_hit, nullptr);
  EXPECT_EQ(*key_hit, 1);
  // A name that was never registered gives null.
  EXPECT_EQ(run.machine().Symbol("SongPosition"), nullptr);
}

}  // namespace

namespace {

// After the program has returned to DOS the PC stays on: lingering hands over the refreshes of the
// text screen it left, and runs none of the program's handlers.
TEST(Bios, LingeringAfterTheProgramShowsTheScreenItLeft) {
  MachineRun run;
  ASSERT_EQ(0, run.Run(&NoLoad, [] {
    SetMode(0x13);
    SetMode(0x03);
    SetInterruptHandler(0, [] { FAIL() << "a handler of the program ran after its exit"; });
  }));
  // Count and time are taken after the run, so only what Linger adds is checked.
  const size_t before = run.refreshes.size();
  const machine::TimeNs start = run.machine().Now();
  run.machine().Linger(1'000'000'000);
  EXPECT_EQ(run.machine().Now(), start + 1'000'000'000);
  // The refresh rate is a little over 70 a second, so one second holds at least 70.
  ASSERT_GE(run.refreshes.size() - before, 70u);
  for (size_t i = before; i < run.refreshes.size(); ++i) EXPECT_EQ(run.refreshes[i].mode, 0x03);
}

// A sink that aborts the run while the machine lingers (a recording that fails on the closing
// text) ends the linger there; the abort does not escape it.
TEST(Bios, AnAbortWhileLingeringEndsTheLinger) {
  struct AbortingSink final : machine::DisplaySink {
    machine::Machine* machine = nullptr;
    int refreshes = 0;
    void OnRefresh(const machine::Refresh&) override {
      // Testing for exactly 5 aborts once, even if another refresh still arrives.
      if (++refreshes == 5) machine->Abort(1);
    }
  };
  machine::Machine m{machine::MachineConfig{}};
  AbortingSink sink;
  sink.machine = &m;
  m.SetDisplaySink(&sink);
  ASSERT_EQ(0, m.Run(&NoLoad, [] {}));
  // The run itself also delivers refreshes, so the count restarts for the linger.
  sink.refreshes = 0;
  const machine::TimeNs start = m.Now();
  m.Linger(1'000'000'000);
  // Allows one refresh after the abort. Five take about 71 ms, so a linger that stopped there is
  // well under the 200 ms checked next, and one that ignored the abort would last the full second.
  EXPECT_LE(sink.refreshes, 6);
  EXPECT_LT(m.Now(), start + 200'000'000);
}

}  // namespace
