"""numpy references for the playout time-scale tests.

op_peak_hz(params=[rate, lo, hi], x): the frequency of the strongest component of x between lo and
hi Hz: the peak of its Hann-windowed magnitude spectrum (zero-padded to at least 2^18 points),
refined by a parabola through the three bins around it.
op_f0_hz(params=[rate, lo, hi], x): the median fundamental of x (decimated to 16 kHz) over voiced
40 ms windows, each the lag of the strongest normalised autocorrelation between rate/hi and
rate/lo, refined by a parabola; with the count of voiced windows.
"""
import numpy as np
from scipy import signal


def op_peak_hz(p, x):
    rate, lo, hi = p[0], p[1], p[2]
    x = np.asarray(x, dtype=float)
    n = 1 << max(18, int(np.ceil(np.log2(len(x)))) + 1)
    mag = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    band = np.where((freqs >= lo) & (freqs <= hi))[0]
    k = band[np.argmax(mag[band])]
    a, b, c = np.log(mag[k - 1] + 1e-12), np.log(mag[k] + 1e-12), np.log(mag[k + 1] + 1e-12)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    return [(k + shift) * rate / n]


def op_f0_hz(p, x):
    rate, lo, hi = int(p[0]), p[1], p[2]
    x = np.asarray(x, dtype=float)
    if rate > 16000 and rate % 16000 == 0:
        x = signal.decimate(x, rate // 16000, ftype="fir", zero_phase=True)
        rate = 16000
    win = int(0.04 * rate)
    minlag, maxlag = int(rate / hi), int(rate / lo)
    threshold = 0.1 * np.sqrt(np.mean(x ** 2))
    f0 = []
    for start in range(0, len(x) - win - maxlag - 2, win // 2):
        seg = x[start:start + win + maxlag + 2]
        if np.sqrt(np.mean(seg[:win] ** 2)) < threshold:
            continue
        a = seg[:win]
        corr = np.array([np.dot(a, seg[L:L + win]) / np.sqrt(np.dot(a, a) * np.dot(seg[L:L + win], seg[L:L + win]) + 1e-9)
                         for L in range(minlag - 1, maxlag + 2)])
        k = int(np.argmax(corr[1:-1])) + 1
        if corr[k] > 0.8:
            y0, y1, y2 = corr[k - 1], corr[k], corr[k + 1]
            d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) if (y0 - 2 * y1 + y2) != 0 else 0.0
            f0.append(rate / (minlag - 1 + k + d))
    return [float(np.median(f0)) if f0 else 0.0, float(len(f0))]
