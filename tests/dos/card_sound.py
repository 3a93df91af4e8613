#!/usr/bin/python3
# Compares a stretch of the DOS program's sound as the emulator captured it (its wavetable card)
# with the stand-in's recording of the whole show (tests/dos/sessions/card.sh runs both): finds
# where the stretch lies in the recording, then for each whole second after the first the normalised
# cross-correlation at the best lag within 5 ms, and each drum onset of the capture against the
# nearest of the recording's. Passes when every second reaches 0.9 and every onset lies within
# 20 ms. Both are compared as mono (left plus right): the emulator's card gives both sides the
# same mix. The capture is looked for within 15 s of AROUND seconds into the recording (the
# song repeats itself). With the stand-in's recording folder (its trace and first frames), the
# screenshots' times from the capture's start and the emulator's captures folder, each screenshot
# is placed in the music by the capture's place and must show the scene the stand-in shows there
# (the stand-in frame nearest to it in pixels, within a second, is of that scene).
# usage: card_sound.py STAND-IN.wav CAPTURE.wav AROUND [RECORDING SHOTS CAPTURES]
import sys
import wave

import numpy as np


def read(path):
    with wave.open(path) as w:
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64)
        return rate, data.reshape(-1, w.getnchannels()).mean(axis=1)


def resample(x, rate, to):
    if rate == to:
        return x
    n = int(len(x) * to / rate)
    return np.interp(np.arange(n) * rate / to, np.arange(len(x)), x)


def envelope(x, hop):
    n = len(x) // hop
    return np.sqrt((x[:n * hop].reshape(n, hop) ** 2).mean(axis=1))


def xcorr_lag(a, b):
    # The lag of b in a (a longer), by FFT.
    n = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    c = np.fft.irfft(np.fft.rfft(a, n) * np.conj(np.fft.rfft(b, n)), n)
    return int(np.argmax(c[:len(a) - len(b) + 1]))


def onsets(env, hop_s):
    # Frames where the level rises sharply above its recent past: drum hits.
    d = np.diff(np.log(env + 1.0))
    thr = max(0.5, np.percentile(d, 99))
    idx = np.where((d[1:-1] > thr) & (d[1:-1] >= d[:-2]) & (d[1:-1] >= d[2:]))[0] + 2
    keep = []
    for i in idx:
        if not keep or (i - keep[-1]) * hop_s > 0.05:
            keep.append(i)
    return np.array(keep) * hop_s


def main():
    if len(sys.argv) not in (4, 7):
        sys.exit('usage: card_sound.py STAND-IN.wav CAPTURE.wav AROUND [RECORDING SHOTS CAPTURES]')
    native_path, dos_path, around = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rate, native = read(native_path)
    dos_rate, dos = read(dos_path)
    dos = resample(dos, dos_rate, rate)
    hop = rate // 200  # 5 ms
    # Coarse: the envelopes; then fine: the samples around it.
    ne, de = envelope(native, hop), envelope(dos, hop)
    skip = int(0.5 * rate / hop)  # the capture's first moments may be cut
    first = max(0, int((around - 15) * rate / hop))
    last = min(len(ne), int((around + 15) * rate / hop) + len(de))
    near = ne[first:last]
    coarse = first + xcorr_lag(near - near.mean(), de[skip:] - de[skip:].mean()) - skip
    start = coarse * hop
    lo = max(0, start - 2 * hop)
    piece = dos[skip * hop: skip * hop + 2 * rate]
    window = native[lo + skip * hop: lo + skip * hop + 2 * rate + 4 * hop]
    fine = lo + xcorr_lag(window, piece)
    offset = fine  # native sample where the capture's first sample lies
    print(f'the capture starts {offset / rate:.3f} s into the stand-in recording')
    seconds = int((len(dos) - rate) // rate)
    worst = 1.0
    results = []
    for s in range(1, seconds):
        a = dos[s * rate:(s + 1) * rate]
        best = -1.0
        for lag in range(-hop, hop + 1, max(1, hop // 20)):
            at = offset + s * rate + lag
            if at < 0 or at + rate > len(native):
                continue
            b = native[at:at + rate]
            den = np.sqrt((a * a).sum() * (b * b).sum())
            if den > 0:
                best = max(best, float((a * b).sum() / den))
        results.append(best)
        worst = min(worst, best)
    print('per-second NCC: ' + ' '.join(f'{r:.3f}' for r in results))
    # Onsets: each of the capture's against the nearest of the stand-in's.
    hop_s = hop / rate
    on_dos = onsets(envelope(dos[rate:], hop), hop_s) + 1.0
    seg = native[offset:offset + len(dos)]
    on_nat = onsets(envelope(seg[rate:], hop), hop_s) + 1.0
    diffs = [float(np.min(np.abs(on_nat - t))) for t in on_dos] if len(on_nat) else []
    worst_onset = max(diffs) if diffs else float('nan')
    med = float(np.median(diffs)) if diffs else float('nan')
    print(f'onsets: {len(on_dos)} in the capture, {len(on_nat)} in the stand-in; '
          f'worst {1000 * worst_onset:.1f} ms, median {1000 * med:.1f} ms')
    ok = bool(worst >= 0.9 and diffs and worst_onset <= 0.020)
    print(f'worst second {worst:.3f}: ' + ('pass' if ok else 'FAIL'))
    if len(sys.argv) == 7:
        ok = scenes(sys.argv[4], sys.argv[5], sys.argv[6], offset / rate - around) and ok
    sys.exit(0 if ok else 1)


def scenes(recording, shots_path, captures, show_minus_wall):
    import glob
    import os

    from PIL import Image
    times, scene = [], []
    with open(os.path.join(recording, 'trace.txt')) as trace:
        for line in trace:
            fields = dict(f.split('=', 1) for f in line.split())
            times.append(int(fields['time_us']) / 1e6)
            scene.append(int(fields['scene']))
    times = np.array(times)
    with open(shots_path) as f:
        walls = [float(x) for x in f.read().split()]
    pictures = sorted(glob.glob(os.path.join(captures, '*.png')))
    if len(pictures) != len(walls):
        print(f'scenes: {len(pictures)} screenshots for {len(walls)} presses: FAIL')
        return False

    def rgb(path):
        return np.asarray(Image.open(path).convert('RGB'), dtype=np.int16)

    ok = True
    for wall, picture in zip(walls, pictures):
        at = wall + show_minus_wall
        shot = rgb(picture)
        near = np.where(np.abs(times - at) <= 1.0)[0]
        frames = [k for k in near if os.path.exists(os.path.join(recording, f'frame-{k:06d}.png'))]
        if not frames:
            print(f'scenes: no stand-in frame near {at:.2f} s: FAIL')
            ok = False
            continue
        dist = [float(np.abs(rgb(os.path.join(recording, f'frame-{k:06d}.png')) - shot).mean())
                for k in frames]
        best = frames[int(np.argmin(dist))]
        expected = scene[int(np.searchsorted(times, at, side='right')) - 1]
        good = scene[best] == expected
        ok = ok and good
        print(f'scenes: screenshot at {at:.2f} s shows scene {scene[best]} (stand-in frame {best} '
              f'at {times[best]:.2f} s, {min(dist):.2f} apart), the stand-in scene {expected}: '
              + ('pass' if good else 'FAIL'))
    return ok


main()
