#!/usr/bin/python3
# Runs beside the emulator in the card session (sessions/card.sh): starts dosbox's sound capture
# (Ctrl+F6), follows the music as the capture grows, and takes the screenshots (Ctrl+F5) a second
# before and a second after each of the show's scene changes, as the music tells, not the clock:
# the emulator's speed against the host's clock varies with the host's load, and it starts the show
# a varying while after its window opens. Then it stops the capture.
#
# Where the music is: the capture's newest frame (from the file's size as it grows) plus
# where the capture lies in the stand-in's recording: first from where its sound begins (the music
# begins as the title comes, the stand-in's first sound), then every few seconds from where its
# newest seconds lie in the recording. The walk before the title is silent, so the screenshot
# before the first change cannot wait for the music: until the music is heard there is one every
# half second, and the check keeps the one that lies a second or so before the change. The capture
# ends 5 s into the second song, which the last scene starts.
#
# The notes go to LOG, one a line, with the session's monotonic clock:
#   capture T FILE        Ctrl+F6 pressed at T, the capture is FILE
#   size T BYTES          the capture file has grown to BYTES by T
#   offset T SECONDS NCC  the capture's first frame lies SECONDS into the stand-in's sound
#   shot T0 T1 LABEL      Ctrl+F5 pressed between T0 and T1; LABEL: walk, before:N or after:N
#                         (N: the scene that begins at the change)
#   stop T                Ctrl+F6 pressed again
#   gave-up T REASON
# usage: card_follow.py RECORDING CAPTURES WINDOW LOG
import glob
import os
import subprocess
import sys
import time

import numpy as np

import card_audio

POLL_S = 0.02
WALK_SHOT_S = 0.5
ALIGN_EVERY_S = 4.0
ALIGN_PIECE_S = 3.0
ALIGN_SPAN_S = 0.5
STARTS_S = 3.0  # a capture that has not begun or grown by then is started again
STARTS = 5
SECOND_SONG_S = 5.0
ENOUGH_S = 400.0  # the whole show takes some 275 s of music


def main():
    if len(sys.argv) != 5:
        sys.exit('usage: card_follow.py RECORDING CAPTURES WINDOW LOG')
    recording, captures, window, log_path = sys.argv[1:]
    rate, standin = card_audio.read_wav(os.path.join(recording, 'audio.wav'))
    times, scenes = card_audio.read_trace(recording)
    changes = card_audio.changes(times, scenes)
    music_begins = card_audio.first_sound(standin) / rate
    targets = [(changes[0][0] + 1.0, f'after:{changes[0][2]}')]
    for at, _, scene in changes[1:]:
        targets += [(at - 1.0, f'before:{scene}'), (at + 1.0, f'after:{scene}')]
    # a few seconds of the second song, which the last scene starts
    targets.append((changes[-1][0] + SECOND_SONG_S, 'end'))
    log = open(log_path, 'w', buffering=1)

    def note(*words):
        log.write(' '.join(str(w) for w in words) + '\n')

    def press(keys):
        subprocess.run(['xdotool', 'windowfocus', '--sync', window, 'key', keys], check=True)

    def shot(label):
        t0 = time.monotonic()
        press('ctrl+F5')
        note('shot', f'{t0:.4f}', f'{time.monotonic():.4f}', label)

    began = time.monotonic()
    capture = Capture(captures, rate, press, note)
    offset = None  # stand-in seconds at the capture's first frame
    aligned_at = 0.0
    last_walk_shot = -1.0
    while targets:
        now = time.monotonic()
        if now - began > ENOUGH_S:
            note('gave-up', f'{now:.4f}', 'the music did not reach the last change in time')
            break
        if not capture.grow(now):
            if capture.frames == 0 and now - capture.pressed > STARTS_S:
                press('ctrl+F6')  # stop the capture that does not grow, and start another
                capture = Capture(captures, rate, press, note)
                continue
        heard = capture.heard()
        if offset is None:
            first = card_audio.first_sound(heard)
            if first is not None:
                offset = music_begins - first / rate
                note('offset', f'{now:.4f}', f'{offset:.4f}', 'first-sound')
                aligned_at = now
            elif now - last_walk_shot >= WALK_SHOT_S:
                shot('walk')
                last_walk_shot = time.monotonic()
        elif now - aligned_at >= ALIGN_EVERY_S and len(heard) > ALIGN_PIECE_S * rate:
            piece = heard[-int(ALIGN_PIECE_S * rate):]
            if np.abs(piece).max() > 8:
                guess = int(round(offset * rate)) + len(heard) - len(piece)
                at, ncc = card_audio.locate(standin, piece, guess, int(ALIGN_SPAN_S * rate))
                if at is not None and ncc >= 0.8:
                    offset = (at - (len(heard) - len(piece))) / rate
                    note('offset', f'{now:.4f}', f'{offset:.4f}', f'{ncc:.3f}')
            aligned_at = now
        if offset is not None:
            music = offset + capture.newest(now) / rate
            while targets and music >= targets[0][0]:
                label = targets.pop(0)[1]
                if label != 'end':
                    shot(label)
        time.sleep(POLL_S)
    press('ctrl+F6')
    note('stop', f'{time.monotonic():.4f}')
    # the capture's last block reaches the file as dosbox closes it
    time.sleep(0.5)
    capture.grow(time.monotonic())
    sys.exit(0 if not targets else 1)


class Capture:
    """One capture: Ctrl+F6 pressed, its file found, its sound read as it grows."""

    def __init__(self, captures, rate, press, note):
        before = set(glob.glob(os.path.join(captures, '*.wav')))
        new = []
        for _ in range(STARTS):
            # a press as the window opens may be lost: pressed again when no file comes
            press('ctrl+F6')
            self.pressed = time.monotonic()
            while not new and time.monotonic() - self.pressed < STARTS_S:
                time.sleep(POLL_S)
                new = sorted(set(glob.glob(os.path.join(captures, '*.wav'))) - before)
            if new:
                break
        if not new:
            sys.exit(f'card_follow: dosbox made no capture file after {STARTS} presses')
        self.path, self.rate, self.note = new[0], rate, note
        self.size = 0  # the file's size when last read
        self.frames = 0  # whole frames read
        self.noted = (self.pressed, 0)  # (when, frames) of the newest growth
        self.samples = np.zeros(int(ENOUGH_S * rate), np.float32)
        note('capture', f'{self.pressed:.4f}', os.path.basename(self.path))
        note('size', f'{self.pressed:.4f}', card_audio.HEADER)

    def grow(self, now):
        """Reads what the file gained; true when it grew."""
        size = os.path.getsize(self.path)
        if size == self.size:
            return False
        self.size = size
        self.note('size', f'{now:.4f}', size)
        done = card_audio.HEADER + 4 * self.frames
        if size > done:
            with open(self.path, 'rb') as f:
                f.seek(done)
                new = card_audio.mono(f.read(size - done))
            room = min(len(new), len(self.samples) - self.frames)
            self.samples[self.frames:self.frames + room] = new[:room]
            self.frames += room
            self.noted = (now, max(0, size - card_audio.HEADER) // 4)
        return True

    def heard(self):
        return self.samples[:self.frames]

    def newest(self, now):
        """The frame the emulator makes now: past the newest growth at the card's nominal rate, by
        at most a block."""
        when, frames = self.noted
        return frames + min(16384.0, (now - when) * self.rate)


main()
