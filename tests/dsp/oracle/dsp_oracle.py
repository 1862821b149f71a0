"""Reference results for the DSP tests from numpy and scipy. Operations of
tests/support/batch_oracle.py.
"""
import numpy as np
import scipy.fft
import scipy.fftpack
import scipy.signal
from batch_oracle import interleave, op_fft, op_rfft  # noqa: F401 (operations of this module too)


def op_fftpack_rfft(p, x):
    return scipy.fftpack.rfft(x)


def op_dct(p, x):
    return scipy.fft.dct(x, type=int(p[0]))


def op_dst(p, x):
    return scipy.fft.dst(x, type=int(p[0]))


def op_cheby2_sos(p, x):
    order, attenuation, wn = int(p[0]), p[1], p[2]
    return scipy.signal.cheby2(order, attenuation, wn, output='sos').ravel()


def op_freqz(p, x):
    nb, na = int(p[0]), int(p[1])
    b, a, f = x[:nb], x[nb:nb + na], x[nb + na:]
    _, h = scipy.signal.freqz(b, a, worN=2 * np.pi * f)
    return interleave(h)


def op_sosfreqz(p, x):
    """Response of int(p[0]) second-order sections (b0 b1 b2 a0 a1 a2 each) at normalised frequencies."""
    ns = int(p[0])
    sos, f = x[:6 * ns].reshape(ns, 6), x[6 * ns:]
    _, h = scipy.signal.sosfreqz(sos, worN=2 * np.pi * f)
    return interleave(h)


def op_butter2(p, x):
    btype = 'highpass' if int(p[0]) == 1 else 'lowpass'
    b, a = scipy.signal.butter(2, p[1], btype=btype)
    return np.concatenate([b, a])


def op_hilbert_imag(p, x):
    return np.imag(scipy.signal.hilbert(x))


def op_convolve(p, x):
    la = int(p[0])
    return np.convolve(x[:la], x[la:])


def op_nccf(p, x):
    lag = int(p[0])
    now, past = x[lag:], x[:-lag] if lag else x
    return [np.dot(now, past) / np.sqrt(np.dot(now, now) * np.dot(past, past))]


def op_pearson(p, x):
    n = len(x) // 2
    return [np.corrcoef(x[:n], x[n:])[0, 1]]


def op_hann(p, x):
    return np.hanning(int(p[0]))


def op_fingerprint(p, x):
    """Sub-fingerprints of x (already at the fingerprint rate): 256-sample Hann frames every 64
    samples, 33 bands from 300 Hz to p[1] Hz at rate p[0], bit m = energy difference of bands m and
    m+1 grew against the previous frame (the first frame compares with zero energies)."""
    rate, top = p[0], p[1]
    k = np.arange(34)
    hz = (300.0 * (top / 300.0) ** (k / 33.0)).astype(np.float32)
    edges = np.floor(np.float32(256) * hz / np.float32(rate) + np.float32(0.5)).astype(int)
    window = np.hanning(256)
    prev = np.zeros(33)
    out = []
    for start in range(0, len(x) - 255, 64):
        power = np.abs(np.fft.fft(window * x[start:start + 256])) ** 2
        energy = np.array([power[edges[b]:edges[b + 1]].sum() for b in range(33)])
        grew = (energy[:-1] - energy[1:]) > (prev[:-1] - prev[1:])
        out.append(float(sum(1 << m for m in range(32) if grew[m])))
        prev = energy
    return out


def op_pitch_acf(p, x):
    """Pitch lag per 160-sample frame of 8 kHz speech by normalised autocorrelation over lags 20 to
    147 of the 900 Hz low-passed signal: the shortest local maximum within 10 % of the largest, or 0
    when the frame is quiet (below p[0] dB) or the largest correlation is below p[1]."""
    quiet_db, voiced = p[0], p[1]
    b, a = scipy.signal.butter(6, 900.0 / 4000.0)
    y = scipy.signal.lfilter(b, a, x - np.mean(x))
    y = np.concatenate([np.zeros(160), y])
    lags = np.arange(20, 148)
    out = []
    for t in range(len(x) // 160):
        now = y[160 + 160 * t:320 + 160 * t]
        if 10 * np.log10(np.mean(now ** 2) + 1e-9) < quiet_db:
            out.append(0.0)
            continue
        ncc = np.array([np.dot(now, y[160 + 160 * t - L:320 + 160 * t - L]) /
                        np.sqrt(np.dot(now, now) * np.dot(y[160 + 160 * t - L:320 + 160 * t - L],
                                                         y[160 + 160 * t - L:320 + 160 * t - L]) + 1e-9)
                        for L in lags])
        top = ncc.max()
        if top < voiced:
            out.append(0.0)
            continue
        peaks = [i for i in range(1, len(lags) - 1) if ncc[i] >= ncc[i - 1] and ncc[i] >= ncc[i + 1]]
        peaks = [i for i in peaks if ncc[i] >= 0.9 * top] or [int(np.argmax(ncc))]
        out.append(float(lags[peaks[0]]))
    return out

