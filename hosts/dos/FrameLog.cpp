// The frame log (FrameLog.h): a block of the heap with two bytes a frame noted, written through
// DOS at the return to DOS.
#include "hosts/dos/FrameLog.h"

#include <cstdlib>
#include <cstring>

#include "machine/Api.h"

namespace dos {
namespace {

// The full array is 262144 frames of 4 bytes, a 1 MiB block taken from the heap.
constexpr uint32_t kMostFrames = 1u << 18;
constexpr uint32_t kChunkBytes = 2048;
constexpr size_t kNameBytes = 80;

struct Frame {
  uint8_t scene;
  uint8_t spare;
  uint16_t ticks;
};

// Null is also the off state: NoteFrame and WriteFrameLog return at once while it is null, whether
// the variable is unset or malloc failed.
Frame* Frames = nullptr;
uint32_t FrameCount = 0;
const volatile uint8_t* Scene = nullptr;
// Volatile because the timer interrupt raises it while the main flow reads it.
volatile uint32_t Ticks = 0;
int ChannelWrites = 0;
char* FileName = nullptr;  // in conventional memory
char* Chunk = nullptr;

// Splits the linear address into segment and offset, so 0x12345 becomes 1234:0005. The data must
// therefore lie in conventional memory, and a set carry flag means DOS refused.
bool DosCall(RealModeRegisters& registers, const void* data) {
  const uint32_t linear = LinearAddress(data);
  registers.ds = static_cast<uint16_t>(linear >> 4);
  registers.dx = static_cast<uint16_t>(linear & 0xF);
  RealModeInterrupt(0x21, registers);
  return !registers.carry;
}

}  // namespace

// Needs the heap and the stub's static area ready, so it runs at the end of StartMachine. The word
// at PSP offset 0x2C is the environment's segment: bytes 34 12 give 0x1234 * 16 = 0x12340.
void StartFrameLog(uint32_t psp_address) {
  const uint8_t* psp = LinearPointer(psp_address);
  const uint32_t environment = uint32_t(psp[0x2C] | psp[0x2D] << 8) * 16;
  const char* at = reinterpret_cast<const char*>(LinearPointer(environment));
  static const char kName[] = "QUORVINT_FRAMES=";
  for (int entries = 0; at != nullptr && *at != '\0' && entries < 512; ++entries) {
    if (std::strncmp(at, kName, sizeof kName - 1) == 0) {
      const char* value = at + sizeof kName - 1;
      if (std::strlen(value) >= kNameBytes) return;
      FileName = reinterpret_cast<char*>(PlaceStatic(kNameBytes, nullptr));
      std::strcpy(FileName, value);
      Chunk = reinterpret_cast<char*>(PlaceStatic(kChunkBytes, nullptr));
      Frames = static_cast<Frame*>(std::malloc(kMostFrames * sizeof(Frame)));
      return;
    }
    // Steps over the string and its terminator; an empty string ends the environment.
    at += std::strlen(at) + 1;
  }
}

void NoteScene(const volatile uint8_t* scene) { Scene = scene; }

void NoteTimerTick() { Ticks = Ticks + 1; }

void NoteTimerWrite(uint16_t port) {
  if (port == 0x43) {
    ChannelWrites = 0;
  } else if (++ChannelWrites == 2) {
    Ticks = 0;  // the divisor is whole: the ticks count from here
  }
}

void NoteFrame() {
  // Once the array is full, later frames are dropped and the earlier ones kept.
  if (Frames == nullptr || FrameCount == kMostFrames) return;
  Frames[FrameCount++] = {Scene != nullptr ? *Scene : uint8_t{0}, 0, static_cast<uint16_t>(Ticks)};
}

void WriteFrameLog() {
  if (Frames == nullptr || FileName == nullptr) return;
  RealModeRegisters create;
  create.ax = 0x3C00;
  if (!DosCall(create, FileName)) return;
  const uint16_t handle = create.ax;
  // Four bytes a frame (scene, 0, ticks low, ticks high), through the chunk DOS can read.
  const auto* bytes = reinterpret_cast<const uint8_t*>(Frames);
  uint32_t left = FrameCount * static_cast<uint32_t>(sizeof(Frame));
  while (left > 0) {
    const uint32_t size = left < kChunkBytes ? left : kChunkBytes;
    std::memcpy(Chunk, bytes, size);
    RealModeRegisters write;
    write.ax = 0x4000;
    write.bx = handle;
    write.cx = static_cast<uint16_t>(size);
    // A failed write ends the loop, but the handle is still closed below.
    if (!DosCall(write, Chunk)) break;
    bytes += size;
    left -= size;
  }
  RealModeRegisters close;
  close.ax = 0x3E00;
  close.bx = handle;
  RealModeInterrupt(0x21, close);
}

}  // namespace dos
