"""Reference results for the noise-suppressor tests from numpy and scipy.

  aec_oracle.py exp1 <out>                     exp(E1(k/100)/2) for k = 1 ... 511
  aec_oracle.py fft <in> <out>                 complex FFT of interleaved (re, im) doubles, / n
  aec_oracle.py rnn <weights> <features> <out> the network of the layer table over a sequence of
                                               42-value feature vectors: per step 22 gains, then the
                                               voice probability
  aec_oracle.py convolve <x> <h> <out>         the full linear convolution of x with h (scipy's FFT
                                               convolution)
Data files hold little-endian doubles; the weights file holds the 87,502 signed bytes.
"""
import sys

import numpy as np
import scipy.signal
import scipy.special

SIZES = [  # (name, count) in file order
    ("input_dense_weights", 1008), ("input_dense_bias", 24),
    ("vad_gru_weights", 1728), ("vad_gru_recurrent_weights", 1728), ("vad_gru_bias", 72),
    ("vad_output_weights", 24),
    ("noise_gru_weights", 12960), ("noise_gru_recurrent_weights", 6912), ("noise_gru_bias", 144),
    ("denoise_gru_weights", 32832), ("denoise_gru_recurrent_weights", 27648), ("denoise_gru_bias", 288),
    ("denoise_output_weights", 2112), ("denoise_output_bias", 22),
]

TANSIG = np.tanh(0.04 * np.arange(201)).astype(np.float32).astype(np.float64)


def tansig(x):
    x = np.asarray(x, dtype=np.float64)
    ax = np.minimum(np.abs(x), 7.999)
    i = np.floor(0.5 + 25 * ax).astype(int)
    d = ax - 0.04 * i
    y = TANSIG[i]
    y = y + d * (1 - y * y) * (1 - y * d)
    y = np.where(np.abs(x) >= 8, 1.0, y)
    return np.sign(x) * y


def sigmoid(x):
    return 0.5 + 0.5 * tansig(0.5 * np.asarray(x))


def relu(x):
    return np.maximum(x, 0)


def dense(w, b, x, n_out, act):
    m = len(x)
    return act(b + w.reshape(m, n_out).T @ x)


def gru(w, u, b, h, x, act):
    n = len(h)
    m = len(x)
    w = w.reshape(3, n, m)
    u = u.reshape(3, n, n)
    b = b.reshape(3, n)
    z = sigmoid(b[0] + w[0] @ x + u[0] @ h)
    r = sigmoid(b[1] + w[1] @ x + u[1] @ h)
    c = act(b[2] + w[2] @ x + u[2] @ (r * h))
    return z * h + (1 - z) * c


def op_exp1(out):
    k = np.arange(1, 512)
    np.exp(0.5 * scipy.special.exp1(k / 100.0)).astype(np.float64).tofile(out)


def op_fft(src, out):
    x = np.fromfile(src, dtype='<f8')
    z = x[0::2] + 1j * x[1::2]
    y = np.fft.fft(z) / len(z)
    res = np.empty(2 * len(y))
    res[0::2] = y.real
    res[1::2] = y.imag
    res.tofile(out)


def op_rnn(weights, features, out):
    raw = np.fromfile(weights, dtype=np.int8).astype(np.float64) / 256.0
    t = {}
    pos = 0
    for name, count in SIZES:
        t[name] = raw[pos:pos + count]
        pos += count
    feats = np.fromfile(features, dtype='<f8').reshape(-1, 42)
    vad_h = np.zeros(24)
    noise_h = np.zeros(48)
    den_h = np.zeros(96)
    res = []
    for f in feats:
        d = dense(t["input_dense_weights"], t["input_dense_bias"], f, 24, tansig)
        vad_h = gru(t["vad_gru_weights"], t["vad_gru_recurrent_weights"], t["vad_gru_bias"], vad_h, d, tansig)
        vad = dense(t["vad_output_weights"], np.array([-50.0 / 256.0]), vad_h, 1, sigmoid)
        noise_h = gru(t["noise_gru_weights"], t["noise_gru_recurrent_weights"], t["noise_gru_bias"], noise_h,
                      np.concatenate([d, vad_h, f]), relu)
        den_h = gru(t["denoise_gru_weights"], t["denoise_gru_recurrent_weights"], t["denoise_gru_bias"], den_h,
                    np.concatenate([vad_h, noise_h, f]), relu)
        g = dense(t["denoise_output_weights"], t["denoise_output_bias"], den_h, 22, sigmoid)
        res.extend(g)
        res.extend(vad)
    np.asarray(res, dtype='<f8').tofile(out)


def op_convolve(x, h, out):
    a = np.fromfile(x, dtype='<f8')
    b = np.fromfile(h, dtype='<f8')
    scipy.signal.fftconvolve(a, b).astype('<f8').tofile(out)


if __name__ == "__main__":
    ops = {"exp1": op_exp1, "fft": op_fft, "rnn": op_rnn, "convolve": op_convolve}
    ops[sys.argv[1]](*sys.argv[2:])
