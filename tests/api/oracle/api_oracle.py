"""Reference results for the api tests: numpy.fft and scipy.signal for the age model's transforms,
scipy.spatial.transform.Rotation for the pose angles. Operations of tests/support/batch_oracle.py.
"""
import numpy as np
import scipy.signal
from batch_oracle import interleave, op_fft, op_rfft  # noqa: F401 (operations of this module too)
from scipy.spatial.transform import Rotation

# Axis orders by number, and how a rotator (p0, p1, p2) of each order is the intrinsic rotation of
# scipy with the same letters: the angles scipy takes, and back.
ORDERS = ["XZY", "YZX", "ZYX", "YXZ"]
TO_SCIPY = {
    "XZY": lambda p: (-p[2], -p[1], p[0]),
    "YZX": lambda p: (p[0], -p[1], -p[2]),
    "ZYX": lambda p: (-p[1], p[0], -p[2]),
    "YXZ": lambda p: (p[0], -p[2], -p[1]),
}
FROM_SCIPY = {
    "YZX": lambda e: (e[0], -e[1], -e[2]),
    "ZYX": lambda e: (e[1], -e[0], -e[2]),
    "YXZ": lambda e: (e[0], -e[2], -e[1]),
}


def rotation(order, p):
    return Rotation.from_euler(order, TO_SCIPY[order](p), degrees=True)


def convert(p, order, back):
    return FROM_SCIPY[back](rotation(order, p).as_euler(back, degrees=True))


def op_ifft(p, x):
    return interleave(np.fft.ifft(x[0::2] + 1j * x[1::2]))


def op_hilbert(p, x):
    return scipy.signal.hilbert(x).imag


def op_matrix(p, x):
    order = ORDERS[int(p[0])]
    return np.concatenate([rotation(order, r).as_matrix().ravel() for r in x.reshape(-1, 3)])


def op_readback(p, x):
    order, back = ORDERS[int(p[0])], ORDERS[int(p[1])]
    return np.concatenate([convert(r, order, back) for r in x.reshape(-1, 3)])


# The engine tables, joint by joint: (rotator from (x, y, z), its order, write-back from (R0, R1, R2))
# or, without an order, the write-back applied to (x, y, z) itself.
STANDARD = lambda r: (-r[2], -r[0], r[1])
UNITY = {"back": "YXZ"}
for j in (0, 3, 6, 9, 12, 15):
    UNITY[j] = (lambda v: (v[1], v[2], v[0]), "ZYX", STANDARD)
for j in (1, 2):
    UNITY[j] = (lambda v: (v[1], v[2], v[0]), "ZYX", lambda r: (r[2], -r[0], -r[1]))
for j in (4, 5, 7, 8):
    UNITY[j] = (lambda v: (-v[1], -v[2], v[0]), "ZYX", STANDARD)
for j in (10, 11):
    UNITY[j] = (lambda v: (-v[2], v[1], v[0]), "YZX", STANDARD)
for j in (13, 16, 18, 20):
    UNITY[j] = (lambda v: (-v[0], -v[1], v[2]), "XZY", STANDARD)
for j in (14, 17, 19, 21):
    UNITY[j] = (lambda v: (v[0], -v[1], -v[2]), "XZY", STANDARD)
UNREAL = {"back": "ZYX"}
for j in (0, 3, 6, 9, 12, 13, 14, 15):
    UNREAL[j] = (None, None, lambda v: (-v[0], -v[1], v[2]))
for j in (1, 2, 4, 5):
    UNREAL[j] = (None, None, lambda v: (-v[0], v[1], -v[2]))
for j in (7, 8, 10, 11):
    UNREAL[j] = (lambda v: (-v[2], v[1], v[0]), "YZX", STANDARD)
for j in (16, 18, 20):
    UNREAL[j] = (lambda v: (-v[0], -v[1], v[2]), "XZY", STANDARD)
for j in (17, 19, 21):
    UNREAL[j] = (lambda v: (v[0], -v[1], -v[2]), "XZY", STANDARD)


def op_engine(p, x):
    table = UNITY if int(p[0]) == 1 else UNREAL
    out = x.copy()
    for j in range(24):
        if j not in table:
            continue
        pick, order, write = table[j]
        v = x[3 * j:3 * j + 3]
        out[3 * j:3 * j + 3] = write(v) if order is None else write(convert(pick(v), order, table["back"]))
    return out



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
