#!/usr/bin/env python3
"""Designs the six 256-tap polyphase filters of the integer-ratio PCM resampler.

Writes src/pcm/resample_filters.cpp (relative to the repository root). Run with no argument
to write it, with --check to compare the committed file with a fresh design (exit 1 on any
difference), with --report to print the measured figures of each filter.

Every filter is a Kaiser-windowed sinc. The resampler computes each output as
    y = sum_{k=0}^{255} h[phase][k] * x[pos + k]
so an output of phase p stands for the input time pos + 127 + p / M: the kernel g(t) (t in input
samples) is sampled at t = 127 + p / M - k and is zero from |t| = 128 on. The filters are thus
linear-phase with their centre at tap 127, and each phase sums to exactly one (unity gain at DC).

The stopband starts at half the lower rate, so nothing folds back or images into the band the
lower rate carries. The transition band is as narrow as the Kaiser estimate allows for the
attenuation each filter is designed for (90 dB; the 1:6 down-sampler, whose 256 taps run at the
high rate, spends the whole 0.4..0.5 of the lower rate and gets what that buys). The design fails
when the table, rounded to float, misses 0.02 dB of ripple up to 0.4 of the lower rate or 65 dB of
attenuation from half of it. Only numpy and scipy (Debian python3-numpy, python3-scipy) are
needed; the output is the same on every run.
"""
import os
import sys

import numpy as np
from scipy import special

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))
OUT = "src/pcm/resample_filters.cpp"

TAPS = 256
CENTRE = 127         # tap of the kernel's centre for phase 0
HALF_WIDTH = 128.0   # the kernel is zero from here on (input samples)
DESIGN_ATTEN_DB = 90.0
WIDEST_TRANSITION = 0.1   # of the lower rate: the band from 0.4 to 0.5 of it
PASS_EDGE = 0.4           # of the lower rate; ripple checked up to here
CHECK_RIPPLE_DB = 0.02
CHECK_ATTEN_DB = 65.0

# (L, M): input over output in lowest terms.
RATIOS = [(1, 2), (1, 3), (1, 6), (2, 1), (3, 1), (6, 1)]

REPORT = []


def kaiser_beta(atten_db):
    if atten_db > 50:
        return 0.1102 * (atten_db - 8.7)
    if atten_db >= 21:
        return 0.5842 * (atten_db - 21) ** 0.4 + 0.07886 * (atten_db - 21)
    return 0.0


def design(L, M):
    """Returns (phases x taps float32 array, transition width, attenuation designed for)."""
    # Kaiser: A = 2.285 * (N - 1) * dw + 7.95, with N the kernel's length and dw the transition in
    # radians at the rate the kernel runs at (the higher of the two).
    span = 2 * HALF_WIDTH * M - 1                   # kernel length in samples of the higher rate
    scale = 2 * np.pi / max(L, M)                   # cycles of the lower rate -> radians there
    atten = DESIGN_ATTEN_DB
    width = (atten - 7.95) / (2.285 * (span - 1) * scale)
    if width > WIDEST_TRANSITION:
        width = WIDEST_TRANSITION
        atten = 2.285 * (span - 1) * scale * width + 7.95
    beta = kaiser_beta(atten)
    # Cutoff in cycles per input sample: the middle of the transition, below half the lower rate.
    low = 1.0 / L                                   # the lower rate in cycles per input sample
    fc = (0.5 - width / 2) * low
    phases = np.zeros((M, TAPS))
    for p in range(M):
        t = CENTRE + p / M - np.arange(TAPS)
        inside = np.abs(t) < HALF_WIDTH
        w = np.zeros(TAPS)
        w[inside] = special.i0(beta * np.sqrt(1 - (t[inside] / HALF_WIDTH) ** 2)) / special.i0(beta)
        g = 2 * fc * np.sinc(2 * fc * t) * w
        phases[p] = g / g.sum()
    return phases.astype(np.float32), width, atten


def response(phases, L, M, f):
    """Frequency response of the filter, f in cycles per input sample, gain 1 at DC."""
    t = []
    v = []
    for p in range(M):
        for k in range(TAPS):
            t.append(CENTRE + p / M - k)
            v.append(float(phases[p][k]))
    t = np.array(t)
    v = np.array(v)
    return np.abs(np.exp(-2j * np.pi * np.outer(f, t)) @ v) / M


def check(phases, L, M, width, atten):
    low = 1.0 / L
    top = 0.5 * M   # the higher rate's half, in cycles per input sample
    passband = np.linspace(0, PASS_EDGE * low, 800)
    stopband = np.linspace(0.5 * low, top, 20000)
    ripple = np.max(np.abs(20 * np.log10(response(phases, L, M, passband))))
    stop = -20 * np.log10(np.max(response(phases, L, M, stopband)))
    name = filter_name(L, M)
    REPORT.append(f"{name:20s} transition {width:.4f} of the lower rate, designed for {atten:5.1f} dB: "
                  f"ripple {ripple:.5f} dB to 0.4, attenuation {stop:6.1f} dB from 0.5")
    if ripple > CHECK_RIPPLE_DB:
        raise SystemExit(f"{name}: passband ripple {ripple} dB above {CHECK_RIPPLE_DB}")
    if stop < CHECK_ATTEN_DB:
        raise SystemExit(f"{name}: stopband attenuation {stop} dB below {CHECK_ATTEN_DB}")
    for p in range(M):
        s = float(np.sum(phases[p].astype(np.float64)))
        if abs(s - 1) > 1e-6:
            raise SystemExit(f"{name}: phase {p} sums to {s}")


def filter_name(L, M):
    return f"FILTER_I{L}O{M}B12N256"


def c_float(x):
    s = "%.9g" % float(x)
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


def table_text():
    out = ["// Generated by src/pcm/design/design_resample_filters.py; do not edit by hand.",
           "// Kaiser-windowed sinc low-pass filters, linear-phase with their centre at tap 127; each",
           "// phase sums to one. Flat to 0.4 of the lower rate, stopband from 0.5 of it (the script",
           "// states and checks each filter's figures).",
           '#include "pcm/resample_filters.h"', "",
           "// clang-format off"]
    for L, M in RATIOS:
        phases, width, atten = design(L, M)
        check(phases, L, M, width, atten)
        out.append(f"// {L}:{M}, transition {width:.4f} of the lower rate, {atten:.1f} dB.")
        out.append(f"const float {filter_name(L, M)}[{M} * 256] = {{")
        for p in range(M):
            row = [c_float(x) for x in phases[p]]
            for i in range(0, TAPS, 6):
                out.append("    " + ", ".join(row[i:i + 6]) + ",")
        out.append("};")
        out.append("")
    out.append("// clang-format on")
    return "\n".join(out).rstrip("\n") + "\n"


def main():
    text = table_text()
    if "--report" in sys.argv:
        print("\n".join(REPORT))
        return 0
    path = os.path.join(ROOT, OUT)
    if "--check" in sys.argv:
        try:
            with open(path) as f:
                have = f.read()
        except OSError:
            have = None
        if have != text:
            print(f"{OUT}: differs from the design script's output")
            return 1
        print(f"{OUT}: matches the design")
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
