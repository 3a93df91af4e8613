// The scroll offsets of the texture scenes and one frame of the tunnel and of the word map, drawn
// from the work buffers as the scenes left them. The vector forms draw from an index plane and a
// texel ring prepared from those buffers; each is rebuilt before a frame when its buffers were
// read into (or moved) since it was built, which happens once per loaded plane pair or texture.
#include "effects/TextureMap.h"

#include "assets/WorkBuffers.h"
#include "effects/kernels/KernelPath.h"
#include "effects/kernels/TextureForms.h"
#include "platform/Services.h"

uint16_t TunnelOffset = 0;
uint16_t TunnelStep = 0x0303;
uint16_t WordMapOffset = 0;

// What a prepared table was built from: its source buffers and the count of file reads then.
struct PreparedFrom {
  const uint8_t* first;
  const uint8_t* second;
  uint64_t reads;
  bool built;
};

alignas(64) static uint8_t IndexPlane[kIndexPlaneBytes];
alignas(64) static uint8_t TexelRing[kTexelRingBytes];
static PreparedFrom IndexPlaneFrom = {nullptr, nullptr, 0, false};
static PreparedFrom TexelRingFrom = {nullptr, nullptr, 0, false};

static bool Current(const PreparedFrom& from, const uint8_t* first, const uint8_t* second) {
  return from.built && from.first == first && from.second == second && from.reads == FileReads;
}

static const uint8_t* PreparedRing() {
  if (!Current(TexelRingFrom, TextureBuffer, nullptr)) {
    BuildTexelRing(TexelRing, TextureBuffer);
    TexelRingFrom = {TextureBuffer, nullptr, FileReads, true};
  }
  return TexelRing;
}

static const uint8_t* PreparedIndexPlane() {
  if (!Current(IndexPlaneFrom, TableBuffer, ImageBuffer)) {
    BuildIndexPlane(IndexPlane, TableBuffer, ImageBuffer);
    IndexPlaneFrom = {TableBuffer, ImageBuffer, FileReads, true};
  }
  return IndexPlane;
}

void ForgetPreparedTextures() {
  IndexPlaneFrom.built = false;
  TexelRingFrom.built = false;
}

void DrawTunnelFrame(uint8_t* target) {
  switch (CurrentKernelPath()) {
    case KernelPath::kLiteral:
      TunnelLiteral(target, TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
      break;
    case KernelPath::kPortable:
      TunnelPortable(target, TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
      break;
    case KernelPath::kVector:
      TunnelVector(target, PreparedIndexPlane(), PreparedRing(), TunnelOffset);
      break;
  }
}

void DrawWordMapFrame() {
  switch (CurrentKernelPath()) {
    case KernelPath::kLiteral:
      WordMapLiteral(Screen, TableBuffer, TextureBuffer, WordMapOffset);
      break;
    case KernelPath::kPortable:
      WordMapPortable(Screen, TableBuffer, TextureBuffer, WordMapOffset);
      break;
    case KernelPath::kVector:
      WordMapVector(Screen, TableBuffer, PreparedRing(), WordMapOffset);
      break;
  }
}
