#!/usr/bin/env python3
"""Reference for the engine's PCM stream-type arithmetic, written from its definition.

Prints one line per format: rate channels bits duration, then frame size, block align, r, t and
bit rate, then TimeToBytes, BytesToTime, BytesToSample and SampleToBytes of fixed probes (the
32-bit forms wrap as 32-bit arithmetic does), then the 64-bit TimeToBytes64 and BytesToTime64.
Integer division truncates toward zero, as the engine's does.
"""

from math import gcd

UNITS = 10_000_000
TIMES = [0, 1, 9999, 200000, 400000, -200000, 10_000_000, 123_456_789]
BYTES = [0, 1, 2, 3, 640, 3840, 1_000_000, -640]
SAMPLES = [0, 1, 160, 960, -7]


def tdiv(a, b):
    if b == 0:
        return 0
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def fmt(rate, ch, bits, duration):
    er = rate if rate >= 1 else 8000
    eb = bits if bits >= 1 else 16
    ec = ch if ch >= 1 else 1
    g = gcd(er, UNITS)
    r, t = er // g, UNITS // g
    align = ec * eb // 8
    frame = align * tdiv(r * duration, t)
    fields = [rate, ch, bits, duration, wrap32(frame), align, r, t, er * eb]
    fields += [wrap32(align * tdiv(r * x, t)) for x in TIMES]
    fields += [tdiv(wrap32(t * tdiv(b, align)), r) for b in BYTES]
    fields += [tdiv(b, align) for b in BYTES]
    fields += [wrap32(s * align) for s in SAMPLES]
    fields += [align * tdiv(r * x, t) for x in TIMES]
    fields += [tdiv(t * tdiv(b, align), r) for b in BYTES]
    return " ".join(str(v) for v in fields)


def main():
    rates = [8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 0]
    for rate in rates:
        for ch in (1, 2):
            for duration in (200000, 100000, 400000):
                print(fmt(rate, ch, 16, duration))
    print(fmt(48000, 0, 0, 200000))
    print(fmt(16000, 1, 24, 200000))


if __name__ == "__main__":
    main()
