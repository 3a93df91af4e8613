// The five work buffers' pointers. The demo sequence allocates the blocks at start-up and never
// frees them; until then the pointers are null.
#include "assets/WorkBuffers.h"

uint8_t* ImageBuffer = nullptr;
uint8_t* TableBuffer = nullptr;
uint8_t* TextureBuffer = nullptr;
uint8_t* AuxBuffer = nullptr;
uint8_t* PaletteBuffer = nullptr;
