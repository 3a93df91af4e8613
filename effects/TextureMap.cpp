// The scroll offsets of the texture scenes and one frame of the tunnel and of the word map, drawn
// from the work buffers as the scenes left them.
#include "effects/TextureMap.h"

#include "assets/WorkBuffers.h"
#include "effects/kernels/KernelPath.h"
#include "effects/kernels/TextureForms.h"
#include "platform/Services.h"

uint16_t TunnelOffset = 0;
uint16_t TunnelStep = 0x0303;
uint16_t WordMapOffset = 0;

void DrawTunnelFrame(uint8_t* target) {
  switch (CurrentKernelPath()) {
    case KernelPath::kLiteral:
      TunnelLiteral(target, TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
      break;
    case KernelPath::kPortable:
      TunnelPortable(target, TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
      break;
    case KernelPath::kVector:
      TunnelVector(target, TableBuffer, ImageBuffer, TextureBuffer, TunnelOffset);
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
      WordMapVector(Screen, TableBuffer, TextureBuffer, WordMapOffset);
      break;
  }
}
