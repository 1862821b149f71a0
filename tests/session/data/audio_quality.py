#!/usr/bin/python3
"""An independent transcription of the audio quality scores: reads lines
"codec rate bitrate large small" and prints "normalized word flags" for each."""
import math
import sys

AAC = [16000, 24000, 32000, 48000, 64000]
SILK = [10000, 13000, 16000, 20000, 25000, 30000]
OPUS = [10000, 12000, 13000, 15000, 18000, 20000]


def normalized(codec, rate, bitrate):
    if rate < 1 or bitrate < 1:
        return 0
    target = bitrate + 500
    if rate == 48000:
        steps, count, cap = AAC, 5, 64000
    else:
        steps = SILK if codec == 4102 else OPUS
        count = 3 if rate < 16000 else 6
        cap = (16000 if rate < 16000 else 30000) if codec == 4102 else 20000
    for s in steps[:count]:
        if s >= target:
            return min(s, cap)
    return min(target, cap)


def small(n):
    return (250.1736 * math.log10(n + 8.0048) - 228.0361) * 0.5


def large(n):
    x = float(n)
    return (431.9825 + 21.3218 * math.sqrt(x) - 92.9072 * x + 53.1527 * math.pow(x, 1.5) - 14.4042 * x * x
            + 1.847 * math.pow(x, 2.5) - 0.0899 * x * x * x)


def trunc(v):
    return int(v)


def score(codec, rate, bitrate, lb, sb):
    flags = 0
    br = normalized(codec, rate, bitrate) / 1000.0
    L = min(3 * lb, 60)
    S = min(3 * sb, 60)
    q = (large(L) - small(S)) / 100
    q = min(max(q, 0.0), 4.5)
    if q * 10 < 33 and br > 0:
        flags ^= 1
    k = 1.0 if q >= 4.34 else q / 4.33

    def P(c0, c1, c2, c3, c4):
        v = c0 + c1 * br + c2 * br * br + c3 * br * br * br + c4 * br * br * br * br
        return trunc(k * v * 10)

    qs = trunc(q * 10)
    a = b = 0
    if rate > 16000:
        b = qs
        if codec == 4106 or rate == 48000:
            a = P(2.093, 0.09133, -0.001563, 9.311e-6, 0) if rate == 48000 and br > 0 else b
            if 0 < br < 24:
                flags ^= 4
        else:
            a = b
    elif codec == 4129:
        b = qs
        a = P(-6.219, 2.257, -0.1929, 0.007448, -0.0001077) if rate == 16000 and br > 0 else 0
        if 0 < br < 13:
            flags ^= 4
    elif codec == 4102:
        if rate in (8000, 12000) and br > 0:
            a = P(2.787, 0.085, -0.002457, 0, 0)
            b = P(1.2479 - 0.3306, 0.3322, -0.0144, 0.00027059, -1.8545e-6)
            flags ^= 2
        elif rate == 16000 and br > 0:
            a = P(1.558, 0.3438, -0.01369, 0.0001841, 0)
            b = P(3.0029, 0.069, -0.000848, 0, 0)
        if 0 < br < 16:
            flags ^= 4
    else:
        a = b = qs
    clamp = lambda v: min(max(v, 0), 45)
    return normalized(codec, rate, bitrate), clamp(a) | (clamp(b) << 8), min(flags, 7)


for line in sys.stdin:
    parts = line.split()
    if len(parts) != 5:
        continue
    codec, rate, bitrate, lb, sb = map(int, parts)
    print("%d %d %d" % score(codec, rate, bitrate, lb, sb))
