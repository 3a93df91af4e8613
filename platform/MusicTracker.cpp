// The tracker players' lifecycle, one set of operations for the player, the twin and the scout
// (what each is for and how they keep in step: MusicPlayer.h). A tracker's context is made at its
// first load and kept for the whole run, as are the pools' blocks; a load replaces the module in
// it, a start begins a playback of that module from its first tick.
#include "platform/MusicPlayer.h"

Tracker Player, Twin, Scout;

bool LoadTracker(Tracker& tracker, const uint8_t* image, long size, bool samples) {
  ReleaseTracker(tracker);
  if (tracker.context == nullptr) tracker.context = xmp_create_context();
  if (tracker.context == nullptr) return false;
  xmp_set_player(tracker.context, XMP_PLAYER_SMPCTL, samples ? 0 : XMP_SMPCTL_SKIP);
  if (xmp_load_module_from_memory(tracker.context, image, size) != 0) return false;
  xmp_module_info info;
  xmp_get_module_info(tracker.context, &info);
  ClampBreaks(*info.mod);
  tracker.loaded = true;
  return true;
}

bool StartTracker(Tracker& tracker, int rate) {
  StopTracker(tracker);
  if (!tracker.loaded || xmp_start_player(tracker.context, rate, 0) != 0) return false;
  tracker.playing = true;
  return true;
}

void MixTracker(Tracker& tracker, int volume, int separation, int interpolation,
                int amplification) {
  if (!tracker.playing) return;
  xmp_set_player(tracker.context, XMP_PLAYER_INTERP, interpolation);
  xmp_set_player(tracker.context, XMP_PLAYER_MIX, separation);
  xmp_set_player(tracker.context, XMP_PLAYER_VOLUME, volume);
  xmp_set_player(tracker.context, XMP_PLAYER_AMP, amplification);
}

bool PlayTrackerTick(Tracker& tracker, double tempo_factor, xmp_frame_info& info) {
  if (!tracker.playing) return false;
  if (tempo_factor > 0) xmp_set_tempo_factor(tracker.context, tempo_factor);
  if (xmp_play_frame(tracker.context) != 0) return false;
  xmp_get_frame_info(tracker.context, &info);
  return true;
}

void StopTracker(Tracker& tracker) {
  if (tracker.playing) xmp_end_player(tracker.context);
  tracker.playing = false;
}

void ReleaseTracker(Tracker& tracker) {
  StopTracker(tracker);
  if (tracker.loaded) xmp_release_module(tracker.context);
  tracker.loaded = false;
}

void ForgetTracker(Tracker& tracker) {
  ReleaseTracker(tracker);
  if (tracker.context != nullptr) xmp_free_context(tracker.context);
  tracker.context = nullptr;
}
