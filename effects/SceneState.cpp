// The scenes' program-wide variables take their initial values when the program is loaded: the
// walk, the warp phases, the window's slice, the tunnel and word-map offsets, the staging frame.
// A second show in the same process (the front end's library runs several for tests and
// benchmarks) thus starts as the first one did.
#include <cstring>

#include "effects/IntroWalk.h"
#include "effects/Scenes.h"
#include "effects/SineWarp.h"
#include "effects/TextureMap.h"
#include "effects/WarpScenes.h"

void LoadSceneState() {
  WalkPosition = 0;
  WalkCounter = 0;
  WalkFrame = 1;
  std::memset(StagingFrame, 0, sizeof StagingFrame);
  WarpPhases = {0, 0, 0, 0};
  WarpWindowBase = 0;
  TunnelOffset = 0;
  TunnelStep = 0x0303;
  WordMapOffset = 0;
}
