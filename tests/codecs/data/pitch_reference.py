#!/usr/bin/env python3
"""Textbook pitch tracker for the SILK pitch test: normalised autocorrelation per 20 ms frame.

  pitch_reference.py FILE RATE   reads 16-bit mono samples, prints one line per frame: f0 in Hz
                                 (0 for unvoiced)

Frame f covers samples [f L, f L + L), L = 20 ms. The signal is low-passed at 1 kHz (fourth-order
Butterworth, zero phase); for each lag t from 2 to 18 ms the normalised cross-correlation
r(t) = sum x[n] x[n - t] / sqrt(sum x[n]^2 sum x[n - t]^2) is taken over the frame; the pitch is the
lag of the largest r, moved to the best lag around its half or its third while that correlates
within 5 % as well (a signal of period T also repeats at 2 T and 3 T), refined by a parabola through
its neighbours. A frame is voiced when that r is at least 0.7 and its level above -50 dBFS.
"""
import sys

import numpy as np
import scipy.signal as sig


def main():
    x = np.fromfile(sys.argv[1], dtype="<i2").astype(np.float64)
    rate = int(sys.argv[2])
    L = rate // 50
    b, a = sig.butter(4, 1000.0 / (rate / 2))
    y = sig.filtfilt(b, a, x)
    lo, hi = 2 * rate // 1000, 18 * rate // 1000
    out = []
    lags = np.arange(lo - 1, hi + 2)
    for f in range(len(x) // L):
        s0 = f * L
        if s0 - hi - 1 < 0:
            out.append(0.0)
            continue
        seg = y[s0:s0 + L]
        e0 = np.dot(seg, seg)
        level = 10 * np.log10(np.mean(x[s0:s0 + L] ** 2) / 32768.0 ** 2 + 1e-20)
        # Row t of past holds the frame delayed by lags[t].
        window = y[s0 - hi - 1:s0 + L]
        past = np.lib.stride_tricks.sliding_window_view(window, L)[::-1][lo - 1:hi + 2]
        den = np.sqrt(e0 * np.einsum("ij,ij->i", past, past))
        r = np.zeros(hi + 2)
        r[lags] = np.where(den > 0, past @ seg / np.maximum(den, 1e-30), 0.0)
        t = int(np.argmax(r[lo:hi + 1])) + lo
        # Against period doubling and tripling: move to the best lag around a half or a third of
        # the lag while it correlates nearly as well (the half first), until neither does.
        moved = True
        while moved:
            moved = False
            for k in (2, 3):
                c = int(round(t / k))
                if c - 2 < lo:
                    continue
                h = int(np.argmax(r[c - 2:c + 3])) + c - 2
                if r[h] >= 0.95 * r[t]:
                    t, moved = h, True
                    break
        if r[t] < 0.7 or level < -50.0:
            out.append(0.0)
            continue
        d = r[t - 1] - 2 * r[t] + r[t + 1]
        frac = 0.5 * (r[t - 1] - r[t + 1]) / d if d < 0 else 0.0
        out.append(rate / (t + frac))
    print("\n".join(f"{v:.3f}" for v in out))


if __name__ == "__main__":
    main()
