// The separate forms behind DrawTunnelFrame and DrawWordMapFrame, for the tests and the
// benchmarks. Each draws one 64000-pixel frame into `target` from the given planes or table, the
// 65536-texel texture and the offset. All give the same bytes.
#pragma once

#include <cstdint>

// Texel (256 v[i] + u[i] + offset) mod 65536 for pixel i; u and v hold 64000 bytes each.
void TunnelLiteral(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                   uint16_t offset);
void TunnelPortable(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                    uint16_t offset);
void TunnelVector(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                  uint16_t offset);

// Texel (table[i] + 256 table[i + 1] + offset) mod 65536 for pixel i; reads table bytes 0..64000.
void WordMapLiteral(uint8_t* target, const uint8_t* table, const uint8_t* texture, uint16_t offset);
void WordMapPortable(uint8_t* target, const uint8_t* table, const uint8_t* texture,
                     uint16_t offset);
void WordMapVector(uint8_t* target, const uint8_t* table, const uint8_t* texture, uint16_t offset);
