// The scroll offsets of the texture scenes and one frame of the tunnel and of the word map. The
// literal kernels read the work buffers; the fast ones draw from an index plane and a texel ring
// that the scenes prepare from those buffers when they load them.
#include "effects/TextureMap.h"

#include "assets/WorkBuffers.h"
#include "effects/kernels/KernelPath.h"
#include "effects/kernels/TextureForms.h"
#include "platform/Services.h"

uint16_t TunnelOffset = 0;
uint16_t TunnelStep = 0x0303;
uint16_t WordMapOffset = 0;

alignas(64) static uint8_t IndexPlane[kIndexPlaneBytes];
alignas(64) static uint8_t TexelRing[kTexelRingBytes];

void PrepareTunnel() {
  BuildIndexPlane(IndexPlane, TableBuffer, ImageBuffer);
  BuildTexelRing(TexelRing, TextureBuffer);
}

void PrepareWordMap() { BuildTexelRing(TexelRing, TextureBuffer); }

void DrawTunnelFrame(uint8_t* target) {
  if (CurrentKernelPath() == KernelPath::kFast) {
    TunnelFast(target, IndexPlane, TexelRing, TunnelOffset);
  } else {
    TunnelLiteral(target, TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
  }
}

void DrawWordMapFrame() {
  if (CurrentKernelPath() == KernelPath::kFast) {
    WordMapFast(Screen, TableBuffer, TexelRing, WordMapOffset);
  } else {
    WordMapLiteral(Screen, TableBuffer, TextureBuffer, WordMapOffset);
  }
}
