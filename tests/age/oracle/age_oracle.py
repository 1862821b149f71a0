"""Reference results for the age detector's tests: its voice-activity step and log-mel features in
numpy. Operations of tests/support/batch_oracle.py.
"""
import numpy as np


# The age model's front end, written from its description: frames of 320 samples kept when their
# RMS reaches 0.005, the short tail kept, a short result tiled to 48000; then log-mel features of
# one 48000-sample window (reflect padding, periodic Hann, 512-point FFT, 128 triangular mel
# filters from 0 to 8000 Hz without normalisation, ln(x + 1e-8), min-max over the block).
def op_age_vad(p, x):
    pcm = np.asarray(x, dtype=np.float64)
    frames = len(pcm) // 320
    out = []
    for f in range(frames):
        v = (pcm[320 * f:320 * f + 320] / 32767.0).astype(np.float32)
        root = np.float32(np.sqrt(np.float64(np.mean(v * v, dtype=np.float32)) + 1e-10))
        if root >= 0.005:
            out.append(v)
    out.append((pcm[320 * frames:] / 32767.0).astype(np.float32))
    y = np.concatenate(out).astype(np.float64)
    if 0 < len(y) < 48000:
        y = np.resize(y, 48000)
    return y


def mel_bank():
    mel = lambda f: 2595.0 * np.log10(1.0 + f / 700.0)
    hz = 700.0 * (10.0 ** (np.linspace(0.0, mel(8000.0), 130) / 2595.0) - 1.0)
    f = np.arange(257) * 16000.0 / 512.0
    bank = np.zeros((257, 128))
    for m in range(128):
        up = (f - hz[m]) / (hz[m + 1] - hz[m])
        down = (hz[m + 2] - f) / (hz[m + 2] - hz[m + 1])
        bank[:, m] = np.maximum(0.0, np.minimum(up, down))
    return bank


def op_age_features(p, x):
    x = np.asarray(x, dtype=np.float64)[:48000]
    padded = np.pad(x, 256, mode="reflect")
    frames = np.stack([padded[256 * t:256 * t + 512] for t in range(188)])
    hann = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(512) / 512.0)
    power = np.abs(np.fft.rfft(frames * hann, axis=1)) ** 2
    bands = np.log(power @ mel_bank() + 1e-8)
    return ((bands - bands.min()) / (bands.max() - bands.min())).ravel()
