// The five work buffers, allocated once by the demo sequence and shared by the scenes, and the
// names of the files the presentation opens (placed in the program image, where DOS can read them).
// The scenes read into the buffers from the resource file; Scene 7 also draws into AuxBuffer.
#pragma once

#include <cstdint>

constexpr uint32_t kImageBufferBytes = 64000;
constexpr uint32_t kTableBufferBytes = 128000;
constexpr uint32_t kTextureBufferBytes = 65536;
constexpr uint32_t kAuxBufferBytes = 65536;
constexpr uint32_t kPaletteBufferBytes = 768;

extern uint8_t* ImageBuffer;    // a picture's pixels, or the V plane of the tunnel
extern uint8_t* TableBuffer;    // the word-map table, or the U plane of the tunnel
extern uint8_t* TextureBuffer;  // a texture's texels
extern uint8_t* AuxBuffer;      // a second picture (Scene 2), an off-screen frame (Scene 7)
extern uint8_t* PaletteBuffer;  // the palette of the record read last

extern const char* ResourceFileName;  // "quorvint.dat"
extern const char* FirstModuleName;   // "quorvint.s3m"
extern const char* SecondModuleName;  // "dravok.s3m"

// Places the three file names in the program image. Part of program load.
void PlaceFileNames();
