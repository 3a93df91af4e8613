# What the card session's two scripts share (card_follow.py while the emulator runs, card_sound.py
# afterwards): the stand-in's recording (its sound as mono, its trace's frame times and scenes, the
# moments the scenes change), WAV files as mono, the emulator's capture file as it grows, and
# finding where a piece of the capture lies in the stand-in's sound.
#
# Placing a moment in the music: dosbox writes its sound capture in blocks (64 KiB, 0.37 s at
# 44.1 kHz), each as soon as it is full. card_follow.py notes the file's size each time it grows,
# so a moment of the session (time.monotonic()) becomes a frame of the capture by interpolating
# between those notes, and a frame of the capture becomes a moment of the stand-in's sound by
# where that part of the capture lies in the stand-in's recording. The emulator's speed against
# the host's clock then does not matter.
import os
import wave

import numpy as np

HEADER = 44  # a PCM WAV's header, as dosbox writes it


def read_wav(path):
    """(rate, mono samples as float32) of a 16-bit WAV."""
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float32)
    return rate, data.reshape(-1, channels).mean(axis=1)


def mono(raw, channels=2):
    """Mono float32 samples from whole 16-bit frames of raw bytes."""
    data = np.frombuffer(raw[:len(raw) // (2 * channels) * 2 * channels], dtype='<i2')
    return data.astype(np.float32).reshape(-1, channels).mean(axis=1)


def read_trace(recording):
    """The stand-in's frames: (times in s, scenes), one entry a frame (frame-NNNNNN.png's N)."""
    times, scenes = [], []
    with open(os.path.join(recording, 'trace.txt')) as trace:
        for line in trace:
            fields = dict(f.split('=', 1) for f in line.split())
            times.append(int(fields['time_us']) / 1e6)
            scenes.append(int(fields['scene']))
    return np.array(times), np.array(scenes)


def changes(times, scenes):
    """[(time, scene before, scene after)] for each change between the show's scenes (from the
    walk, scene 1, on: scene 0 is the text screen before the show)."""
    out = []
    for k in range(1, len(scenes)):
        if scenes[k] != scenes[k - 1] and scenes[k - 1] >= 1:
            out.append((float(times[k]), int(scenes[k - 1]), int(scenes[k])))
    return out


def scene_at(times, scenes, at):
    return int(scenes[max(0, int(np.searchsorted(times, at, side='right')) - 1)])


def first_sound(x, level=8.0):
    """The first sample louder than LEVEL, or None."""
    loud = np.nonzero(np.abs(x) > level)[0]
    return int(loud[0]) if len(loud) else None


def lag_of(a, b):
    """Where b (shorter) lies in a, by cross-correlation through the FFT; with its normalised
    correlation there."""
    n = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    c = np.fft.irfft(np.fft.rfft(a, n) * np.conj(np.fft.rfft(b, n)), n)[:len(a) - len(b) + 1]
    at = int(np.argmax(c))
    piece = a[at:at + len(b)]
    den = float(np.sqrt(np.dot(piece, piece) * np.dot(b, b)))
    return at, (float(np.dot(piece, b)) / den if den > 0 else 0.0)


def locate(standin, piece, guess, span):
    """The stand-in sample where PIECE begins, looked for within SPAN samples of GUESS; with the
    normalised correlation there (None when the stretch lies outside the recording)."""
    lo = max(0, guess - span)
    hi = min(len(standin), guess + span + len(piece))
    if hi - lo < len(piece):
        return None, 0.0
    at, ncc = lag_of(standin[lo:hi], piece)
    return lo + at, ncc


class Growth:
    """The capture's frames against the session's clock, from the sizes card_follow.py noted."""

    def __init__(self, notes, rate, channels=2):
        # notes: [(monotonic seconds, file size)] in order, each a new size
        self.at = np.array([t for t, _ in notes], dtype=np.float64)
        self.frames = np.array([max(0, s - HEADER) // (2 * channels) for _, s in notes],
                               dtype=np.float64)
        self.rate = rate

    def frame(self, t):
        """The capture's frame being made at session time T (None outside what was noted)."""
        if len(self.at) < 2 or t < self.at[0] or t > self.at[-1]:
            return None
        return float(np.interp(t, self.at, self.frames))
