#!/usr/bin/env python3
"""Designs the all-pole shaping filters of the generator's type-10 noise.

The 16 kHz row is the reference: 21 denominator coefficients whose response, with the row's gain, is
about 70 dB up to 3 kHz, 51 dB at 4 kHz and 38 dB at 6 kHz. Every other rate gets an order-20 all-pole
denominator fitted so that gain * |1/A| has the same shape in dB (continuing its roll-off above 8 kHz),
weighted heavily at 1, 3, 4 and 6 kHz. The fit runs over reflection coefficients (tanh-bounded, so every
result is stable) by Levenberg-Marquardt from a Levinson-Durbin start.

Writes the C++ table file to standard output, or with --check FILE fails when FILE differs from it
(the same rates and gains, and responses within 0.05 dB: the fit's last bits depend on the processor).
"""
import re
import sys

import numpy as np
from scipy import linalg, optimize, signal

ORDER = 20
REFERENCE_RATE = 16000
REFERENCE_ROW = [1, -2.65328, 3.69781, -2.82516, 0.969741, -0.095468, 0.600832, -1.17913, 0.714434, 0.032271,
                 -0.0317446, -0.464972, 0.482086, 0.0382806, -0.284128, -0.0346729, 0.338463, -0.156744,
                 -0.186671, 0.259878, -0.118379]
GAINS = [(8000, 2665.068), (16000, 508.0643), (24000, 67.03935), (32000, 31.67298), (44100, 22.58706),
         (48000, 22.80806)]
CHECK_HZ = (1000.0, 3000.0, 4000.0, 6000.0)
SHAPE_TOP_HZ = 7900.0       # the reference shape is used up to here
ROLL_OFF_DB_PER_OCTAVE = 40.0
GRID_POINTS = 600
CHECK_WEIGHT = 200.0
CHECK_WIDTH_HZ = 60.0
FREE_WEIGHT = 0.05          # above 6.5 kHz the shape matters little


def reference_db(f):
    _, h = signal.freqz([1.0], REFERENCE_ROW, worN=np.asarray(f, float), fs=REFERENCE_RATE)
    return 20 * np.log10(np.abs(h) * dict(GAINS)[REFERENCE_RATE])


def target_db(f):
    f = np.asarray(f, float)
    inside = reference_db(np.minimum(f, SHAPE_TOP_HZ))
    beyond = reference_db(SHAPE_TOP_HZ) - ROLL_OFF_DB_PER_OCTAVE * np.log2(np.maximum(f, SHAPE_TOP_HZ) / SHAPE_TOP_HZ)
    return np.where(f <= SHAPE_TOP_HZ, inside, beyond)


def step_up(k):
    a = np.array([1.0])
    for ki in k:
        a = np.concatenate([a, [0.0]]) + ki * np.concatenate([[0.0], a[::-1]])
    return a


def step_down(a):
    a = np.array(a, float)
    k = []
    while len(a) > 1:
        ki = a[-1]
        k.append(ki)
        a = (a[:-1] - ki * a[::-1][:-1]) / (1 - ki * ki)
    return np.array(k[::-1])


def design(rate, gain):
    checks = [x for x in CHECK_HZ if x <= rate / 2]
    f = np.unique(np.concatenate([np.linspace(20.0, rate / 2, GRID_POINTS), checks]))
    want = target_db(f)
    weight = np.where(f <= 6500.0, 1.0, FREE_WEIGHT)
    for x in checks:
        weight = weight + CHECK_WEIGHT * np.exp(-((f - x) / CHECK_WIDTH_HZ) ** 2)
    gain_db = 20 * np.log10(gain)
    # Start from the all-pole model of the target power spectrum.
    dense = np.linspace(0.0, rate / 2, 4096)
    power = 10 ** ((np.interp(dense, f, want) - gain_db) / 10)
    r = np.fft.irfft(power)[:ORDER + 1]
    start = np.concatenate([[1.0], linalg.solve_toeplitz(r[:ORDER], -r[1:ORDER + 1])])
    theta0 = np.arctanh(np.clip(step_down(start), -0.9999, 0.9999))

    def residual(theta):
        _, h = signal.freqz([1.0], step_up(np.tanh(theta)), worN=f, fs=rate)
        return np.sqrt(weight) * (20 * np.log10(np.abs(h)) + gain_db - want)

    fit = optimize.least_squares(residual, theta0, method='lm', max_nfev=20000)
    return step_up(np.tanh(fit.x))


def rows():
    for rate, gain in GAINS:
        a = np.array(REFERENCE_ROW, float) if rate == REFERENCE_RATE else design(rate, gain)
        yield rate, gain, np.float32(a)


def literal(v):
    text = '%.9g' % v
    if not any(c in text for c in '.en'):
        text += '.0'
    return text + 'f'


def render():
    out = ['// generator_type10_tables.cpp: written by src/dsp/design/generator_type10_design.py; do not edit.',
           '// Order-20 all-pole denominators of the type-10 noise, one per rate, with their gains. The 16 kHz',
           '// row is the reference shape; the others are fitted to it.',
           '#include "dsp/generator/generator_type10_tables.h"',
           '',
           'namespace kyz_dsp {',
           '',
           '// clang-format off',
           'const Type10Row kType10Rows[kType10RowCount] = {']
    for rate, gain, a in rows():
        out.append('    {%d, %s, {' % (rate, literal(np.float32(gain))))
        values = [literal(v) for v in a]
        for i in range(0, len(values), 6):
            out.append('        ' + ', '.join(values[i:i + 6]) + ',')
        out.append('    }},')
    out += ['};', '// clang-format on', '', '}  // namespace kyz_dsp', '']
    return '\n'.join(out)


# The fit iterates over floating point whose last bits differ between processors (numpy picks its
# vector kernels by the machine), and a reflection-coefficient fit can land a few thousandths away
# in its coefficients with the same response. So the check asks for the same file around the
# numbers, the same rates and gains, and responses within a twentieth of a decibel of the design's.
NUMBER = re.compile(r'-?\d+\.\d*(?:e[-+]?\d+)?f?')
ROW = re.compile(r'\{(\d+), ([-\d.e+]+)f, \{([^}]*)\}\}')
CHECK_DB = 0.05


def parse_rows(text):
    return [(int(m.group(1)), float(m.group(2)), [float(x.strip().rstrip('f')) for x in m.group(3).split(',')
                                                  if x.strip()]) for m in ROW.finditer(text)]


def same_table(committed, text):
    if NUMBER.sub('#', committed) != NUMBER.sub('#', text):
        return False
    mine, theirs = parse_rows(committed), parse_rows(text)
    if len(mine) != len(theirs) or not mine:
        return False
    for (rate, gain, a), (rate2, gain2, a2) in zip(mine, theirs):
        if rate != rate2 or len(a) != len(a2) or abs(gain - gain2) > 1e-6 * gain2:
            return False
        f = np.linspace(20.0, rate / 2, GRID_POINTS)
        _, h = signal.freqz([1.0], a, worN=f, fs=rate)
        _, h2 = signal.freqz([1.0], a2, worN=f, fs=rate)
        if np.max(np.abs(20 * np.log10(np.abs(h) / np.abs(h2)))) > CHECK_DB:
            return False
    return True


def main(argv):
    text = render()
    if len(argv) == 3 and argv[1] == '--check':
        with open(argv[2]) as committed:
            if not same_table(committed.read(), text):
                sys.stderr.write('%s differs from the design script output\n' % argv[2])
                return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
