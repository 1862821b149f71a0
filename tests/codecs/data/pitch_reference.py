#!/usr/bin/env python3
"""Textbook pitch tracker for the SILK pitch test: normalised autocorrelation per 20 ms frame.

  pitch_reference.py FILE RATE   reads 16-bit mono samples, prints one line per frame: f0 in Hz
                                 (0 for unvoiced)

Frame f covers samples [f L, f L + L), L = 20 ms. The signal is low-passed at 1 kHz (fourth-order
Butterworth, zero phase); for each lag t from 2 to 18 ms the normalised cross-correlation
r(t) = sum x[n] x[n - t] / sqrt(sum x[n]^2 sum x[n - t]^2) is taken over the frame; the pitch is the
lag of the largest r, moved to the best lag around its half while that correlates within 5 % as
well (against period doubling), refined by a parabola through its neighbours. A frame is voiced when that r is at least 0.7 and its level above -50 dBFS.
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
        # Against period doubling: move to the half lag while it correlates nearly as well.
        while t // 2 - 2 >= lo:
            h0 = t // 2 - 2
            h = int(np.argmax(r[h0:t // 2 + 3])) + h0
            if r[h] < 0.95 * r[t]:
                break
            t = h
        if r[t] < 0.7 or level < -50.0:
            out.append(0.0)
            continue
        d = r[t - 1] - 2 * r[t] + r[t + 1]
        frac = 0.5 * (r[t - 1] - r[t + 1]) / d if d < 0 else 0.0
        out.append(rate / (t + frac))
    print("\n".join(f"{v:.3f}" for v in out))


if __name__ == "__main__":
    main()
