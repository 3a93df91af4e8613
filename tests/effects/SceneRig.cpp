// The scene rig: the program's load and entry for scene tests, the song clock on IRQ 0, keys on a
// frame schedule, the resource fixture and two tiny silent modules.
#include "tests/effects/SceneRig.h"

#include <cstring>

#include "assets/ResourceLayout.h"
#include "assets/WorkBuffers.h"
#include "control/DemoSequence.h"
#include "machine/Api.h"
#include "platform/Music.h"
#include "platform/Services.h"

namespace scenetest {
namespace {

// Set through TheRig() or RunRig before the run and read by RigEntry, which the machine starts
// through a plain function pointer and so cannot be handed arguments.
Rig g_rig;
Outcome g_outcome;

constexpr uint8_t kKeyA = 0x1E;
constexpr uint8_t kRelease = 0x80;
constexpr uint16_t kSongClockDivisor = 1193;  // about 1 kHz

struct TimedStep {
  machine::TimeNs at_ns;
  uint8_t order, row;
};
// SongClockTick walks this list with one forward cursor, so the times must ascend: a step queued
// behind a later one waits until that one is due.
std::vector<TimedStep> g_steps;
size_t g_next_step = 0;

machine::Machine& TheMachine() { return testsupport::MachineRun::Current()->machine(); }

// The song clock: applies every step that has fallen due, order index first.
void SongClockTick() {
  // One reading of the clock serves the whole loop. If several steps are due at once, they are
  // applied in turn and the last one's position stands.
  const machine::TimeNs now = TheMachine().Now();
  while (g_next_step < g_steps.size() && g_steps[g_next_step].at_ns <= now) {
    SongPosition.OrderIndex = g_steps[g_next_step].order;
    SongPosition.Row = g_steps[g_next_step].row;
    ++g_next_step;
  }
  // End of interrupt to the controller; without it no further IRQ 0 would arrive.
  Out8(0x20, 0x20);
}

void StartSongClock() {
  SetInterruptHandler(0, SongClockTick);
  // Channel 0, low byte then high byte, square wave. The divisor 1193 is 0x04A9, so 0xA9 must go
  // out before 0x04.
  Out8(0x43, 0x36);
  Out8(0x40, kSongClockDivisor & 0xFF);
  Out8(0x40, kSongClockDivisor >> 8);
}

uint8_t* TakeBuffer(uint32_t size, int id) {
  bool failed = false;
  uint8_t* block = LinearPointer(AllocateBlock(size, failed));
  for (uint32_t i = 0; i < size; ++i) block[i] = BufferMark(id, i);
  return block;
}

// Takes its own copy, so the outcome can still be read once the program has exited and its memory
// is gone.
std::vector<uint8_t> Copy(const uint8_t* bytes, uint32_t size) {
  return std::vector<uint8_t>(bytes, bytes + size);
}

void RigEntry() {
  bool failed = false;
  if (g_rig.real_music) {
    SelectDriver(0);
    InitDriver();
    LoadModule(FirstModuleName);
  }
  ImageBuffer = TakeBuffer(kImageBufferBytes, kImage);
  TableBuffer = TakeBuffer(kTableBufferBytes, kTable);
  TextureBuffer = TakeBuffer(kTextureBufferBytes, kTexture);
  AuxBuffer = TakeBuffer(kAuxBufferBytes, kAux);
  PaletteBuffer = TakeBuffer(kPaletteBufferBytes, kPalette);
  OpenFile(ResourceFileName, failed);
  SetVideoMode(0x13);
  InstallKeyboard();
  if (g_rig.before) g_rig.before();
  if (g_rig.real_music) {
    StartPlayback();
  } else {
    // The handler is installed while its step list is still empty. The list is filled below,
    // before EnableInterrupts, because push_back may move the storage the handler reads.
    StartSongClock();
  }

  // The scenes begin at the start of refresh k, at least one whole interval from now.
  machine::Machine& m = TheMachine();
  // Finds the first k whose preceding refresh is still ahead. If now lies between R(4) and R(5), k
  // becomes 6, and the interval from R(5) to R(6) is left for steps and keys after frame 0.
  uint64_t k = 1;
  while (machine::RefreshTime(k - 1) <= m.Now()) ++k;
  g_outcome.first_refresh = k;
  // With k = 6, a step after frame 2 falls within_ns past R(7), before frame 2 is shown at R(8).
  const auto at = [k](int after_frames, machine::TimeNs within_ns) {
    return machine::RefreshTime(k + after_frames - 1) + within_ns;
  };
  for (const SongStep& step : g_rig.song) {
    g_steps.push_back({at(step.after_frames, step.within_ns), step.order, step.row});
  }
  for (const KeyPress& key : g_rig.keys) {
    m.ScheduleKey(at(key.after_frames, key.within_ns), kKeyA);
    // The release follows 2 ms after the press, as the same scan code with the top bit set: 0x9E.
    m.ScheduleKey(at(key.after_frames, key.within_ns) + 2'000'000, kKeyA | kRelease);
  }
  EnableInterrupts();
  while (m.Now() < machine::RefreshTime(k)) WaitRetrace();

  for (void (*scene)() : g_rig.scenes) scene();

  // Set only once the last scene has come back, so a run that stops inside a scene does not set
  // it. The state is taken before the extra refresh below, while it is as the scenes left it.
  g_outcome.returned = true;
  g_outcome.end_ns = m.Now();
  g_outcome.image = Copy(ImageBuffer, kImageBufferBytes);
  g_outcome.table = Copy(TableBuffer, kTableBufferBytes);
  g_outcome.texture = Copy(TextureBuffer, kTextureBufferBytes);
  g_outcome.aux = Copy(AuxBuffer, kAuxBufferBytes);
  g_outcome.palette = Copy(PaletteBuffer, kPaletteBufferBytes);
  g_outcome.screen = Copy(Screen, 64000);
  g_outcome.order = SongPosition.OrderIndex;
  g_outcome.row = SongPosition.Row;
  g_outcome.key_hit = KeyHit;
  // One more refresh, to show the state the scenes left.
  WaitRetrace();
  // Counts up to the first refresh not earlier than now; the strict comparison keeps a time
  // exactly on R(9) at index 9.
  g_outcome.end_refresh = 0;
  while (machine::RefreshTime(g_outcome.end_refresh) < m.Now()) ++g_outcome.end_refresh;
  ExitProgram(0);
}

// A module of `orders` empty patterns, no instruments, speed 6 and tempo 125.
std::vector<uint8_t> SilentModule(const char* title, int orders) {
  std::vector<uint8_t> m(96, 0);
  // The name field is 28 bytes, so the title must be shorter for its terminating zero to remain.
  std::memcpy(m.data(), title, std::strlen(title));
  m[28] = 0x1A;
  m[29] = 16;
  // Only the low byte of the count is written, which limits `orders` to 255.
  m[32] = static_cast<uint8_t>(orders);
  m[36] = 1;  // one pattern
  m[40] = 0x20;
  m[41] = 0x13;
  m[42] = 2;
  std::memcpy(m.data() + 44, "SCRM", 4);
  m[48] = 64;
  m[49] = 6;
  m[50] = 125;
  m[51] = 0xB0;
  // Channels 0 to 3 are enabled; 255 marks the rest unused.
  for (int c = 0; c < 32; ++c) m[64 + c] = c < 4 ? static_cast<uint8_t>(c) : 255;
  for (int i = 0; i < orders; ++i) m.push_back(0);
  const size_t pointer_at = m.size();
  m.push_back(0);
  m.push_back(0);
  while (m.size() % 16 != 0) m.push_back(0);
  const size_t pattern_at = m.size();
  // Pattern pointers count 16-byte paragraphs, hence the padding. With 40 orders the pointer sits
  // at 136, the pattern starts at 144, and 9 is stored.
  m[pointer_at] = static_cast<uint8_t>((pattern_at / 16) & 0xFF);
  m[pointer_at + 1] = static_cast<uint8_t>((pattern_at / 16) >> 8);
  // The packed length includes its own two bytes: 2 + 64 = 66. Each zero that follows ends one
  // empty row.
  m.push_back(66);
  m.push_back(0);
  for (int row = 0; row < 64; ++row) m.push_back(0);
  return m;
}

}  // namespace

Rig& TheRig() { return g_rig; }
const Outcome& TheOutcome() { return g_outcome; }

uint8_t BufferMark(int buffer, uint32_t i) {
  // The product with 13 repeats every 256 bytes, so the shifted index varies the pattern every
  // 512. In buffer 1, byte 0 is 0x7F and byte 512 is 0x7E.
  return static_cast<uint8_t>(0x5A ^ (buffer * 37) ^ (i * 13) ^ (i >> 9));
}

uint8_t FixtureByte(uint32_t f) {
  uint32_t h = f * 2654435761u;
  // The shifts carry high bits down into the byte that is kept; multiplication alone would repeat
  // every 256 offsets.
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<uint8_t>(h);
}

std::vector<uint8_t> ResourceFixture() {
  std::vector<uint8_t> file(kResourceFileBytes);
  for (uint32_t f = 0; f < file.size(); ++f) file[f] = FixtureByte(f);
  return file;
}

int RunRig(testsupport::MachineRun& run, const std::vector<uint8_t>& resource) {
  run.WriteFile("quorvint.dat", resource);
  if (g_rig.real_music) {
    run.WriteFile("quorvint.s3m", SilentModule("first", 40));
    run.WriteFile("dravok.s3m", SilentModule("second", 8));
  }
  run.time_limit_ns = 60'000'000'000ull;
  return run.Run(&LoadProgram, &RigEntry);
}

int RunRig(testsupport::MachineRun& run, const std::vector<uint8_t>& resource, Rig rig) {
  // Replaces the whole rig, so a field the caller leaves out takes its default, not the previous
  // test's value.
  g_rig = std::move(rig);
  return RunRig(run, resource);
}

const testsupport::MachineRun::Frame* RefreshAt(const testsupport::MachineRun& run,
                                                uint64_t index) {
  // The pointer returned refers into run.refreshes, so it is good only while `run` lives and that
  // list is unchanged.
  for (const auto& frame : run.refreshes) {
    if (frame.index == index) return &frame;
  }
  return nullptr;
}

const testsupport::MachineRun::Frame* ShownFrame(const testsupport::MachineRun& run, int n) {
  // Relies on the first refresh stored by RigEntry, so it is meaningful only after a run. With k =
  // 6, frame 2 is refresh 8.
  return RefreshAt(run, g_outcome.first_refresh + n);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, uint32_t offset, uint32_t size) {
  // Nothing is clamped: offset + size must not exceed the file's size.
  return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size);
}

std::vector<uint8_t> Marks(int buffer, uint32_t size) {
  std::vector<uint8_t> marks(size);
  for (uint32_t i = 0; i < size; ++i) marks[i] = BufferMark(buffer, i);
  return marks;
}

std::vector<uint8_t> Dac(const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> dac(palette);
  // Drops the top two bits rather than scaling, so 200 becomes 8.
  for (uint8_t& c : dac) c &= 63;
  return dac;
}

testing::AssertionResult Same(const std::vector<uint8_t>& actual,
                              const std::vector<uint8_t>& expected) {
  // Comparing sizes first keeps the index below within both vectors.
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure()
           << "size " << actual.size() << ", expected " << expected.size();
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      return testing::AssertionFailure()
             << "byte " << i << " is " << int{actual[i]} << ", expected " << int{expected[i]};
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace scenetest
