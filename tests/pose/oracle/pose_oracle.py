"""Reference results for the pose-angle tests: scipy.spatial.transform.Rotation for the rotators,
the rotation matrices and the engines' joint tables. Operations of tests/support/batch_oracle.py.
"""
import numpy as np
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
