// For tests that run more than one machine in a process: puts the music player back to its state
// at program load (no module, no driver, SongPosition 0:0, no failure handler) and forgets every
// address it took from the machine before. Call it between runs, never during one.
#pragma once

void ResetMusic();
