#!/usr/bin/python3
# Judges the card session (sessions/card.sh) after the emulator has left: the DOS program's sound as
# dosbox captured it from its wavetable card, and the screenshots card_follow.py took around each
# scene change, against the stand-in's recording of the whole show.
#
# Sound: where the capture lies in the recording is found from its sound (the envelopes, then the
# samples); then each whole second of the capture is compared with the recording at the best lag
# within 5 ms of the second before's (a second silent on both sides counts as equal), and each drum
# onset of the capture, placed by its second's lag, against the nearest of the recording's. Passes
# when every second's normalised cross-correlation reaches 0.9 and every onset lies within 20 ms.
# Both are compared as mono (left plus right): the emulator's card gives both sides the same mix.
#
# Scenes: each screenshot is placed in the music by the capture (card_audio.Growth turns its moment
# into a frame of the capture, the seconds' lags into a moment of the recording). For each change
# there must be a screenshot placed 0.2 to 2 s before it and one 0.2 to 2 s after it, and each
# must show the scene the stand-in shows at its moment: the stand-in frame nearest to it in pixels
# within a second of that moment is of that scene.
# usage: card_sound.py RECORDING FOLLOW-LOG CAPTURES
import glob
import os
import sys

import numpy as np

import card_audio

HOP_S = 0.005
SECOND_LAG_S = 0.005
QUIET = 16.0  # a second's RMS below this (of 32768) is silence
NCC_LEAST = 0.9
ONSET_MOST_S = 0.020
NEAR_LEAST_S, NEAR_MOST_S = 0.2, 2.0
ONSET_APART_S = 0.05
EDGE_S = 0.02
SECOND_SONG_SPAN_S = 0.5


def envelope(x, hop):
    n = len(x) // hop
    return np.sqrt((x[:n * hop].reshape(n, hop) ** 2).mean(axis=1))


def rises(env):
    """The envelope's steps, as rises of its log."""
    return np.diff(np.log(env + 1.0))


def level(env):
    """How sharp a rise makes a drum hit: the sharpest one in a hundred, at least 0.5."""
    return max(0.5, float(np.percentile(rises(env), 99)))


def onsets(env, least):
    """The envelope's steps (from the second on) where the level rises by more than LEAST, the
    sharpest rise within 50 ms either side: drum hits. A lower LEAST finds the same and more."""
    d = rises(env)
    reach = int(round(ONSET_APART_S / HOP_S))
    padded = np.pad(d, reach, constant_values=-np.inf)
    most = np.lib.stride_tricks.sliding_window_view(padded, 2 * reach + 1).max(axis=1)
    return np.nonzero((d > least) & (d >= most))[0] + 1


def resample(x, rate, to):
    if rate == to:
        return x
    n = int(len(x) * to / rate)
    return np.interp(np.arange(n) * rate / to, np.arange(len(x)), x).astype(np.float32)


def read_log(path):
    notes = {'capture': [], 'size': [], 'shot': [], 'gave-up': []}
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and words[0] in notes:
                notes[words[0]].append(words[1:])
    return notes


def place(standin, dos, rate):
    """The stand-in sample at the capture's first sample, from the whole capture's sound."""
    hop = int(rate * HOP_S)
    first = card_audio.first_sound(dos)
    if first is None:
        return None
    ne, de = envelope(standin, hop), envelope(dos[first:], hop)
    de = de[:min(len(de), len(ne) // 2)]
    coarse = card_audio.lag_of(ne - ne.mean(), de - de.mean())[0] * hop
    # fine: two seconds of samples from the first sound on
    piece = dos[first:first + 2 * rate]
    at, _ = card_audio.locate(standin, piece, coarse, 4 * hop)
    return None if at is None else at - first


def stretches(standin, dos, rate, start, second_song):
    """[(first, end, shift)]: the capture's samples first..end are the stand-in's from first + shift
    on; one for each song the capture holds. The last scene stops the first song and starts the
    second, which the DOS program loads from disk meanwhile: its music comes later than on the
    stand-in, whose reads take no time. A few ms either side of the change are left out (the
    stand-in ramps a stopped voice down, the card cuts it)."""
    edge = int(EDGE_S * rate)
    change = int(second_song * rate) - start  # the change, placed by the first song
    if change >= len(dos):
        return [(0, len(dos), start)]
    one = (0, max(0, change - edge), start)
    probe = change + int(0.5 * rate)
    piece = dos[probe:probe + rate]
    if len(piece) < rate // 2 or float(np.abs(piece).max()) <= 8:
        return [one]
    at, _ = card_audio.locate(standin, piece, probe + start, int(SECOND_SONG_SPAN_S * rate))
    if at is None:
        return [one]
    shift = at - probe
    return [one, (max(one[1], int(second_song * rate) + edge - shift), len(dos), shift)]


def seconds(standin, dos, rate, parts):
    """Each second of each stretch (its last part too, from a quarter of a second): (capture's
    sample, NCC, shift: the stand-in's sample is the capture's plus shift, quiet on both sides);
    the shift follows the best of each second within 5 ms of the second before's."""
    step = max(1, rate // 4000)
    span = int(rate * SECOND_LAG_S)
    out = []
    for first, end, shift in parts:
        lag = 0
        for at in range(first, end, rate):
            n = min(rate, end - at)
            if n < rate // 4:
                break
            a = dos[at:at + n]
            here = standin[max(0, at + shift + lag):max(0, at + shift + lag + n)]
            if (float(np.sqrt((a * a).mean())) < QUIET and len(here) == n and
                    float(np.sqrt((here * here).mean())) < QUIET):
                out.append((at, 1.0, shift + lag, True))
                continue
            best, best_lag = -1.0, lag
            for d in range(lag - span, lag + span + 1, step):
                there = at + shift + d
                if there < 0 or there + n > len(standin):
                    continue
                b = standin[there:there + n]
                den = float(np.sqrt(np.dot(a, a) * np.dot(b, b)))
                if den > 0 and float(np.dot(a, b)) / den > best:
                    best, best_lag = float(np.dot(a, b)) / den, d
            lag = best_lag
            out.append((at, best, shift + lag, False))
    return out


def shift_at(per, frame):
    """The shift of the second that holds the capture's FRAME (of the nearest before it)."""
    k = max(0, int(np.searchsorted([at for at, _, _, _ in per], frame, side='right')) - 1)
    return per[k][2]


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: card_sound.py RECORDING FOLLOW-LOG CAPTURES')
    recording, log_path, captures = sys.argv[1:]
    notes = read_log(log_path)
    for words in notes['gave-up']:
        print('follow: gave up: ' + ' '.join(words[1:]))
    if not notes['capture']:
        print('no capture was started: FAIL')
        return False
    capture = os.path.join(captures, notes['capture'][-1][1])
    rate, standin = card_audio.read_wav(os.path.join(recording, 'audio.wav'))
    dos_rate, dos = card_audio.read_wav(capture)
    dos = resample(dos, dos_rate, rate)
    times, scenes_of = card_audio.read_trace(recording)
    changes = card_audio.changes(times, scenes_of)
    start = place(standin, dos, rate)
    if start is None:
        print(f'{os.path.basename(capture)}: {len(dos) / rate:.1f} s with no sound: FAIL')
        return False
    print(f'the capture, {len(dos) / rate:.1f} s, starts {start / rate:.3f} s into the '
          "stand-in's recording")
    parts = stretches(standin, dos, rate, start, changes[-1][0])
    if len(parts) == 2:
        print(f'the second song comes {1000 * (parts[0][2] - parts[1][2]) / rate:.1f} ms later '
              'than on the stand-in (the DOS program loads it meanwhile)')
    per = seconds(standin, dos, rate, parts)
    with open(os.path.join(os.path.dirname(log_path), 'seconds.txt'), 'w') as f:
        for at, ncc, shift, quiet in per:
            f.write(f'{at / rate:.3f} {ncc:.4f} {1000 * (shift - start) / rate:.2f}'
                    + (' quiet\n' if quiet else '\n'))
    # the capture's first second is left out: it may be cut
    heard = [(at, ncc, shift) for at, ncc, shift, quiet in per if not quiet and at >= rate]
    worst = min(ncc for _, ncc, _ in heard) if heard else -1.0
    low = [(at / rate, ncc) for at, ncc, _ in heard if ncc < NCC_LEAST]
    drift = [1000 * (shift - parts[0][2] if at < parts[0][1] else shift - parts[-1][2]) / rate
             for at, _, shift in heard]
    print(f'per-second NCC over {len(heard)} seconds of music '
          f'({sum(1 for p in per if p[3])} silent on both sides): worst {worst:.3f}, median '
          f'{np.median([n for _, n, _ in heard]) if heard else 0:.3f}, {len(low)} below '
          f'{NCC_LEAST}' + (': ' + ' '.join(f'{t:.0f}s:{n:.2f}' for t, n in low[:12]) if low else '')
          + (f'; lag {min(drift):.2f} to {max(drift):.2f} ms' if drift else ''))
    # Onsets of each stretch, the capture's against the nearest of the stand-in's over the same
    # stretch, each placed by its second's shift.
    hop = int(rate * HOP_S)
    diffs = []
    counts = [0, 0]
    for first, end, shift in parts:
        first = max(first, rate)
        if end - first < rate:
            continue
        # The capture's hits, each against the nearest of the stand-in's found from 0.8 of the
        # same level on (a hit just at the level may fall either side of it on the two sides).
        env_dos, env_nat = envelope(dos[first:end], hop), envelope(standin[first + shift:end + shift], hop)
        least = level(env_nat)
        on_dos = onsets(env_dos, least) * hop + first
        on_nat = onsets(env_nat, 0.8 * least) * hop + first
        counts[0] += len(on_dos)
        counts[1] += len(on_nat)
        for t in on_dos:
            there = t + shift_at(per, t) - shift
            diffs.append(float(np.min(np.abs(on_nat - there))) / rate if len(on_nat) else 1.0)
    worst_onset = max(diffs) if diffs else float('nan')
    print(f'onsets: {counts[0]} in the capture against {counts[1]} in the stand-in; worst '
          f'{1000 * worst_onset:.1f} ms, median {1000 * float(np.median(diffs)):.1f} ms'
          if diffs else 'onsets: none in the capture')
    sound_ok = bool(heard and worst >= NCC_LEAST and diffs and worst_onset <= ONSET_MOST_S)
    print('sound: ' + ('pass' if sound_ok else 'FAIL'))
    scenes_ok = scenes(recording, notes, captures, rate, per, times, scenes_of, changes)
    return sound_ok and scenes_ok


def scenes(recording, notes, captures, rate, per, times, scenes_of, changes):
    from PIL import Image
    pictures = sorted(glob.glob(os.path.join(captures, '*.png')))
    shots = notes['shot']
    if len(pictures) != len(shots):
        print(f'scenes: {len(pictures)} screenshots for {len(shots)} presses: FAIL')
        return False
    growth = card_audio.Growth([(float(t), int(s)) for t, s in notes['size']
                                if float(t) >= float(notes['capture'][-1][0])], rate)

    def moment(words):
        # the press's middle, as a frame of the capture, as a moment of the stand-in's sound
        frame = growth.frame((float(words[0]) + float(words[1])) / 2)
        if frame is None:
            return None
        return (frame + shift_at(per, frame)) / rate

    def rgb(path):
        return np.asarray(Image.open(path).convert('RGB'), dtype=np.int16)

    def judge(at, picture):
        """(scene shown, the frame that shows it, its distance, the stand-in's scene at AT)."""
        shot = rgb(picture)
        near = np.where(np.abs(times - at) <= 1.0)[0]
        frames = [k for k in near if os.path.exists(os.path.join(recording, f'frame-{k:06d}.png'))]
        best, dist = None, None
        for k in frames:
            picture_k = rgb(os.path.join(recording, f'frame-{k:06d}.png'))
            if picture_k.shape != shot.shape:
                continue
            d = float(np.abs(picture_k - shot).mean())
            if dist is None or d < dist:
                best, dist = k, d
        return (None if best is None else int(scenes_of[best]), best, dist,
                card_audio.scene_at(times, scenes_of, at))

    placed = [(moment(w), w[2], p) for w, p in zip(shots, pictures)]
    walk = f'before:{changes[0][2]}'  # the walk's screenshots stand for the first one before
    ok = True
    for when, before, after in changes:
        line = f'scenes: {before} to {after} at {when:.2f} s:'
        for side, label in (('before', f'before:{after}'), ('after', f'after:{after}')):
            lo, hi = ((when - NEAR_MOST_S, when - NEAR_LEAST_S) if side == 'before' else
                      (when + NEAR_LEAST_S, when + NEAR_MOST_S))
            mine = [(at, p) for at, l, p in placed
                    if at is not None and (l == label or (l == 'walk' and label == walk))]
            inside = [(at, p) for at, p in mine if lo <= at <= hi]
            if not inside:
                got = ', '.join(f'{at - when:+.2f}' for at, _ in mine) or 'none placed'
                line += f' no screenshot {side} it ({got} s from it): FAIL'
                ok = False
                continue
            goal = when - 1.0 if side == 'before' else when + 1.0
            at, picture = min(inside, key=lambda x: abs(x[0] - goal))
            shown, frame, dist, expected = judge(at, picture)
            good = shown == expected
            ok = ok and good
            if frame is None:
                line += f' {side} at {at - when:+.2f} s no stand-in picture of its size: FAIL'
            else:
                line += (f' {side} at {at - when:+.2f} s scene {shown} (stand-in frame at '
                         f'{times[frame] - at:+.2f} s from it, {dist:.2f} apart)'
                         + ('' if good else f', the stand-in shows {expected}: FAIL'))
        print(line + (';' if ok else ''))
    print('scenes: ' + ('pass' if ok else 'FAIL'))
    return ok


sys.exit(0 if main() else 1)
