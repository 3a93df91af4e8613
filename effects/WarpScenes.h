// Scene 8's source base: where its band's slice begins in the picture. Program-wide, for the scene
// and for tests.
#pragma once

#include <cstdint>

extern uint32_t WarpWindowBase;  // 0 at program start; set to 0 when Scene 8 begins
