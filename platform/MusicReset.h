// Program load for the music player: puts it back to its state at load (no module, no driver,
// SongPosition 0:0, no failure handler) and forgets every address it took from a machine before,
// so a second show in the same process starts as the first did. Called by the program's load
// procedure (and by tests between runs), never during a run.
#pragma once

void ResetMusic();
