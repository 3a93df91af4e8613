// The nine scene procedures, in the order the demo sequence calls them. Each runs its own frame
// loop and returns when its end condition holds or when it finds KeyHit set.
#pragma once

void RunIntroWalk();    // Scene 1: the sprite walk, before the music
void RunOpeningWarp();  // Scene 2: the title picture, then the warp band; prefetches Scene 3's data
void RunTunnel();       // Scene 3
void RunWordMap();      // Scene 4
void RunSecondWarp();   // Scene 5
void RunFlipPicture();  // Scene 6
void RunFastTunnel();   // Scene 7
void RunWarpWindow();   // Scene 8
void RunFinale();       // Scene 9: the second module and the final picture, until a key

// Program load: every scene variable takes its initial value.
void LoadSceneState();
