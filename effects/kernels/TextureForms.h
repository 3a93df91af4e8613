// The two forms behind DrawTunnelFrame and DrawWordMapFrame, for the tests and the benchmarks.
// Each draws one 64000-pixel frame into `target` from the given planes or table, the 65536-texel
// texture and the offset. Both give the same bytes.
#pragma once

#include <cstdint>

constexpr uint32_t kIndexPlaneBytes = 128000;  // 64000 little-endian words 256 v[i] + u[i]
constexpr uint32_t kTexelRingBytes = 131072;   // the texture twice over

// Texel (256 v[i] + u[i] + offset) mod 65536 for pixel i; u and v hold 64000 bytes each.
void TunnelLiteral(uint8_t* target, const uint8_t* u, const uint8_t* v, const uint8_t* texture,
                   uint16_t offset);
// Texel (table[i] + 256 table[i + 1] + offset) mod 65536 for pixel i; reads table bytes 0..64000.
void WordMapLiteral(uint8_t* target, const uint8_t* table, const uint8_t* texture, uint16_t offset);

// The prepared tables of the fast forms: the index plane of planes u and v, the ring of a texture.
// They hold copies: rebuild them when their sources change.
void BuildIndexPlane(uint8_t* plane, const uint8_t* u, const uint8_t* v);
void BuildTexelRing(uint8_t* ring, const uint8_t* texture);

// The same frames from the prepared tables (SSE4.1; one pixel at a time where the CPU lacks it).
void TunnelFast(uint8_t* target, const uint8_t* plane, const uint8_t* ring, uint16_t offset);
void WordMapFast(uint8_t* target, const uint8_t* table, const uint8_t* ring, uint16_t offset);
