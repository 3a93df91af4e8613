// The texture lookups of the tunnel and the word map in their three forms.
#include "effects/kernels/TextureForms.h"

void TunnelLiteral(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                   uint16_t offset) {
  for (uint32_t i = 0; i < 64000; ++i) {
    const uint16_t texel = static_cast<uint16_t>(256 * v[i] + u[i] + offset);
    target[i] = texture[texel];
  }
}

void TunnelPortable(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                    uint16_t offset) {
  TunnelLiteral(target, u, v, texture, offset);
}

void TunnelVector(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                  uint16_t offset) {
  TunnelPortable(target, u, v, texture, offset);
}

void WordMapLiteral(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                    uint16_t offset) {
  for (uint32_t i = 0; i < 64000; ++i) {
    const uint16_t word = static_cast<uint16_t>(table[i] + 256 * table[i + 1]);
    target[i] = texture[static_cast<uint16_t>(word + offset)];
  }
}

void WordMapPortable(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                     uint16_t offset) {
  WordMapLiteral(target, table, texture, offset);
}

void WordMapVector(uint8_t* target, const uint8_t* table, const uint8_t* texture, uint16_t offset) {
  WordMapPortable(target, table, texture, offset);
}
