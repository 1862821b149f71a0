#!/usr/bin/env python3
"""Reference values of the SILK approximations over every 16-bit input, written from their
formulas: lin2log over 0..65535, log2lin and sigm_Q15 over -32768..32767, SQRT_APPROX over
0..65535. Prints one value per line, function by function, in that order."""
import math


def smulwb(a, b):
    b = ((b + 32768) & 0xFFFF) - 32768  # bottom 16 bits, signed
    return (a * b) >> 16


def smlawb(acc, a, b):
    return acc + smulwb(a, b)


def clz32(x):
    x &= 0xFFFFFFFF
    return 32 - x.bit_length()


def frac_q7(x, lz):
    # The 7 bits after the leading one (zero-padded on the right for small inputs).
    x &= 0xFFFFFFFF
    if x == 0:
        return 0
    top = 31 - lz
    return ((x << 7) >> top) & 0x7F if top < 7 else (x >> (top - 7)) & 0x7F


def lin2log(x):
    lz = clz32(x)
    f = frac_q7(x, lz)
    return ((31 - lz) << 7) + smlawb(f, f * (128 - f), 179)


def log2lin(x):
    if x < 0:
        return 0
    if x >= 31 << 7:
        return 2 ** 31 - 1
    out = 1 << (x >> 7)
    f = x & 0x7F
    corr = smlawb(f, f * (128 - f), -174)
    if x < 2048:
        return out + ((out * corr) >> 7)
    return out + (out >> 7) * corr


POS = [round(32768 / (1 + math.exp(-i))) for i in range(6)]
NEG = [32768 - v for v in POS]
SLOPE = [round(((POS[i + 1] if i < 5 else 32767) - POS[i]) / 32) for i in range(6)]


def sigm(x):
    if x < 0:
        x = -x
        if x >= 192:
            return 0
        return NEG[x >> 5] - SLOPE[x >> 5] * (x & 31)
    if x >= 192:
        return 32767
    return POS[x >> 5] + SLOPE[x >> 5] * (x & 31)


def sqrt_approx(x):
    if x <= 0:
        return 0
    lz = clz32(x)
    f = frac_q7(x, lz)
    y = 32768 if lz & 1 else 46214
    y >>= lz >> 1
    return smlawb(y, y, 213 * f)


out = []
out += [lin2log(x) for x in range(65536)]
out += [log2lin(x) for x in range(-32768, 32768)]
out += [sigm(x) for x in range(-32768, 32768)]
out += [sqrt_approx(x) for x in range(65536)]
print("\n".join(map(str, out)))
