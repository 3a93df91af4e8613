// How every player of our modules mixes them, so that the levels measured at build time are the
// levels heard: libxmp at 48 kHz, 16-bit stereo, spline interpolation, stereo separation 70 and
// amplification 1 (a full-volume centred voice peaks at -12 dBFS, a hard-panned one at -7.4).
// The modules are mixed to peak below -1 dBFS at exactly these settings.
#pragma once

namespace s3m {

constexpr int kMixRateHz = 48000;
constexpr int kMixInterpolation = 2;  // XMP_INTERP_SPLINE
constexpr int kMixSeparation = 70;    // XMP_PLAYER_MIX, percent
constexpr int kMixAmplification = 1;  // XMP_PLAYER_AMP, 0 to 3
constexpr int kMixVolume = 100;       // XMP_PLAYER_VOLUME, percent

}  // namespace s3m
