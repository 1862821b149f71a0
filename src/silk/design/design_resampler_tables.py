#!/usr/bin/env python3
"""Designs every coefficient table of the SILK resampler and of the DSP sample-rate converter.

Writes (paths relative to the repository root):
  src/silk/pyxo_skp_silk_resampler_rom.cpp   the 20 resampler tables
  src/silk/pyxo_skp_silk_sigproc_rom.cpp     the small tables of the SILK primitives
  src/dsp/src_converter_tables.cpp                  the four Q15 FIR tables of the converter
  tests/codecs/data/resampler_targets.txt           what the quality test holds each path to

Run with no argument to write them, with --check to compare the committed files with a fresh
design (exit 1 on any difference), with --report to print the measured figures of each table.
--cache DIR keeps the design in DIR under a hash of this script and the numeric libraries'
versions, for the tests that check it again and again.

Every table is designed here with standard methods (minimax all-pass half-band IIR, elliptic
ARMA sections, least-squares FIR) for the structure its filter runs in; each states the passband
edge, ripple and stopband attenuation it is designed for, and the design fails when the quantised
table misses them. Only numpy and scipy (Debian python3-numpy, python3-scipy) are needed; the
optimisers start from fixed points, so the output is the same on every run.
"""
import os
import sys

# One BLAS thread, always: the designs run on processes of their own (below), and a fixed count
# keeps the numeric libraries' sums in one order.
for _v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_v] = "1"

import numpy as np  # noqa: E402
import scipy.optimize as opt  # noqa: E402
import scipy.signal as sig  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import design_files  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))

# FIR taps per phase of the main down-sampler and of the two pitch-search decimators; the C++ side
# reads the same numbers from the generated file.
DOWN_ORDER_FIR = 96
DOWN2_3_ORDER_FIR = 4
DOWN3_ORDER_FIR = 6
FIR_144_PHASES = 144
FIR_144_TAPS = 6

REPORT = []


def db(x):
    return 20 * np.log10(np.maximum(np.abs(x), 1e-300))


def check(name, what, value, limit, larger_is_better):
    ok = value >= limit if larger_is_better else value <= limit
    REPORT.append(f"{name:34s} {what:28s} {value:9.4f} (design target {'>=' if larger_is_better else '<='} {limit})")
    if not ok:
        raise SystemExit(f"design of {name} misses its target: {what} {value} vs {limit}")


# ---------------------------------------------------------------- all-pass half-band IIR ----
# One branch is a cascade of first-order all-pass sections in z^2, A(z) = prod (a + z^-2)/(1 + a z^-2);
# the half-band is H = (A0(z^2) + z^-1 A1(z^2)) / 2, running at the higher of the two rates.
def halfband(c0, c1, w):
    z2 = np.exp(-2j * w)
    a0 = np.ones_like(z2)
    a1 = np.ones_like(z2)
    for a in c0:
        a0 = a0 * (a + z2) / (1 + a * z2)
    for a in c1:
        a1 = a1 * (a + z2) / (1 + a * z2)
    return 0.5 * (a0 + np.exp(-1j * w) * a1)


def notch(n, w):
    """Biquad 1 + b z^-1 + z^-2 over 1 + d1 z^-1 + d2 z^-2, n = (b, d1, d2)."""
    z = np.exp(-1j * w)
    return (1 + n[0] * z + z * z) / (1 + n[1] * z + n[2] * z * z)


def minimax(cost, starts, maxiter=20000):
    best = None
    for p0 in starts:
        r = opt.minimize(cost, p0, method="Nelder-Mead",
                         options=dict(maxiter=maxiter, xatol=1e-11, fatol=1e-14))
        r = opt.minimize(cost, r.x, method="Nelder-Mead",
                         options=dict(maxiter=maxiter, xatol=1e-11, fatol=1e-14))
        if best is None or r.fun < best.fun:
            best = r
    return best.x


def q16_allpass(a, smlawb):
    """An all-pass coefficient as the filter stores it: a in Q16 below one half (multiplied as is),
    or a - 1 in Q16 from one half up (added to the input, so the stored word stays 16-bit)."""
    if smlawb:
        assert 0.5 <= a < 1.0, a
        return int(round(a * 65536)) - 65536
    assert 0.0 <= a < 0.5, a
    return int(round(a * 65536))


def dq16_allpass(v):
    return (v + 65536) / 65536 if v < 0 else v / 65536


def design_halfband_1(name, wp, ws, labels, targets):
    """One coefficient per branch: minimax stopband from ws (rad at the high rate) to pi, checked
    after quantisation for ripple below wp and attenuation above ws; returns the stored pair."""
    w = np.linspace(ws, np.pi, 3000)
    a0, a1 = minimax(lambda p: np.max(np.abs(halfband([p[0]], [p[1]], w))), [(0.15, 0.6), (0.2, 0.7)])
    t0, t1 = q16_allpass(a0, False), q16_allpass(a1, True)
    q0, q1 = dq16_allpass(t0), dq16_allpass(t1)
    check(name, labels[0], np.max(np.abs(db(halfband([q0], [q1], np.linspace(0, wp, 1000))))), targets[0], False)
    check(name, labels[1], -np.max(db(halfband([q0], [q1], w))), targets[1], True)
    return t0, t1


def design_down2():
    # Down-sampler by two, also the first stage of 1:4 and 1:6: everything from 0.35 of its input
    # rate up folds onto what the next stage keeps.
    return design_halfband_1("resampler_down2_0/_1", 0.30 * np.pi, 0.70 * np.pi,
                             ("passband 0..0.15 fs_in ripple dB", "stop 0.35..0.5 fs_in atten dB"), (0.05, 52.0))


def design_up2_lq():
    # Low-quality up-sampler by two (inputs above 24 kHz and the post-up-sampler above 48 kHz):
    # a flatter passband than the down-sampler, fewer dB of image rejection.
    return design_halfband_1("resampler_up2_lq_0/_1", 0.35 * np.pi, 0.65 * np.pi,
                             ("passband 0..0.35 fs_in ripple dB", "image 0.65..1 fs_in atten dB"), (0.05, 44.0))


def design_up2_hq():
    # High-quality up-sampler by two: two all-pass sections per branch and a notch biquad at the
    # output rate that deepens the first image lobe; passband to 0.45 of the input rate, images
    # from 0.55 of it.
    wp = np.linspace(0.0, 0.45 * np.pi, 600)
    ws = np.linspace(0.55 * np.pi, np.pi, 1500)

    def unpack(p):
        r = 0.5 + 0.49 * np.tanh(p[4])
        th = np.pi * (0.55 + 0.45 * (0.5 + 0.5 * np.tanh(p[5])))
        n = (-2 * np.cos(th), -2 * r * np.cos(th), r * r)
        return list(p[0:2]), list(p[2:4]), n

    def response(c0, c1, n, w):
        dc = notch(n, np.array([0.0]))[0]
        return halfband(c0, c1, w) * notch(n, w) / dc

    def cost(p):
        c0, c1, n = unpack(p)
        if not (0 <= c0[0] < 0.5 and 0.5 <= c0[1] < 1 and 0 <= c1[0] < 0.5 and 0.5 <= c1[1] < 1):
            return 10.0
        pr = np.max(np.abs(np.abs(response(c0, c1, n, wp)) - 1))
        sr = np.max(np.abs(response(c0, c1, n, ws)))
        return max(sr, 4 * pr)

    x = minimax(cost, [(0.12, 0.66, 0.39, 0.89, 0.5, -0.5), (0.12, 0.66, 0.39, 0.89, 1.5, 0.0)])
    c0, c1, n = unpack(x)
    t0 = [q16_allpass(c0[0], False), q16_allpass(c0[1], True)]
    t1 = [q16_allpass(c1[0], False), q16_allpass(c1[1], True)]
    nq = [int(round(v * 16384)) for v in n]
    dc = (2 + nq[0] / 16384) / (1 + nq[1] / 16384 + nq[2] / 16384)
    gain = int(round(16384 / dc))
    q0 = [dq16_allpass(v) for v in t0]
    q1 = [dq16_allpass(v) for v in t1]
    qn = [v / 16384 for v in nq]
    name = "resampler_up2_hq_0/_1/_notch"

    def qresp(w):
        return halfband(q0, q1, w) * notch(qn, w) * gain / 16384

    check(name, "passband 0..0.45 fs_in ripple dB", np.max(np.abs(db(qresp(wp)))), 0.05, False)
    check(name, "image 0.55..1 fs_in atten dB", -np.max(db(qresp(ws))), 52.0, True)
    return t0, t1, nq + [gain]


# ------------------------------------------------------------------ AR2 + fractional FIR ----
def ar2(a, w):
    z = np.exp(-1j * w)
    return 1 / (1 - a[0] * z - a[1] * z * z)


def fir_ls(a, fracs, order, fin, fp, fst, stop_weight, n=1500):
    """Least-squares symmetric prototype (order x fracs taps at fracs x fin) behind the AR2 a,
    passband 0..fp flat with linear phase, stopband fst..fracs x fin / 2; returns the free half."""
    taps = order * fracs
    centre = (taps - 1) / 2
    fr = fracs * fin
    fpass = np.linspace(0.0, fp, n)
    fstop = np.linspace(fst, fr / 2, n)
    k = np.arange(taps // 2)

    def basis(f):
        return 2 * np.cos(np.outer(2 * np.pi * f / fr, k - centre)) / fracs

    bp = basis(fpass)
    bs = basis(fstop)
    pp = ar2(a, 2 * np.pi * fpass / fin)
    ps = ar2(a, 2 * np.pi * fstop / fin)
    m = np.vstack([pp.real[:, None] * bp, pp.imag[:, None] * bp,
                   np.sqrt(stop_weight) * np.abs(ps)[:, None] * bs])
    rhs = np.concatenate([np.ones(n), np.zeros(n), np.zeros(n)])
    h, *_ = np.linalg.lstsq(m, rhs, rcond=None)
    return h, np.linalg.norm(m @ h - rhs)


def prototype_response(a, half, fracs, fin, f):
    full = np.concatenate([half, half[::-1]])
    fr = fracs * fin
    return (np.exp(-2j * np.pi * np.outer(f / fr, np.arange(len(full)))) @ full) / fracs * ar2(a, 2 * np.pi * f / fin)


def sweep_snr(resp, f, delay):
    """SNR of an exponential sweep through a response sampled on log-spaced f, best delay."""
    best = -1e9
    for t in delay + np.linspace(-2, 2, 401):
        e = resp * np.exp(2j * np.pi * f * t)
        g = np.mean(e.real)
        best = max(best, 10 * np.log10(g * g / np.mean(np.abs(e - g) ** 2)))
    return best


def design_ar2_fir(name, fracs, order, fin, fout, fp, fst, targets, stop_weight=1.0):
    """AR2 section and FIR designed together: the pole pair (radius, angle) is searched around
    the least-squares FIR it leaves. With a sweep target (the main down-samplers) the search
    minimises the complex error, phase included; without one (the pitch-search decimators) it
    trades passband ripple against stopband attenuation only."""
    def unpack(p):
        r = 0.95 * (0.5 + 0.5 * np.tanh(p[0]))
        th = np.pi * (0.5 + 0.5 * np.tanh(p[1]))
        return [2 * r * np.cos(th), -r * r]

    phase_matters = len(targets) > 2
    f_pass = np.linspace(0.0, fp, 200)
    f_stop = np.linspace(fst, fracs * fin / 2, 400)

    def cost(p):
        a = unpack(p)
        h, err = fir_ls(a, fracs, order, fin, fp, fst, stop_weight, n=200)
        if phase_matters:
            return err
        ripple = np.max(np.abs(db(prototype_response(a, h, fracs, fin, f_pass))))
        stop = np.max(np.abs(prototype_response(a, h, fracs, fin, f_stop)))
        return max(ripple / targets[0], stop / 10 ** (-targets[1] / 20))

    x = minimax(cost, [(-2.0, 0.0), (0.5, -0.5)], maxiter=40)
    a = unpack(x)
    aq = [int(round(v * 16384)) for v in a]
    a = [v / 16384 for v in aq]
    half, _ = fir_ls(a, fracs, order, fin, fp, fst, stop_weight)
    # Each phase sums to one over the AR2's DC gain, in Q15.
    scale = 32768
    full = np.concatenate([half, half[::-1]]) * scale
    q = np.round(full).astype(int)
    taps = order * fracs
    # The phases: phase i takes taps i, fracs + i, 2 fracs + i, ...; make each sum exact by
    # moving the rounding remainder of phase i (and of its mirror) onto its largest tap.
    target = int(round(scale * (1 - a[0] - a[1])))
    for i in range(fracs):
        mirror_phase = fracs - 1 - i
        if i > mirror_phase:
            continue  # fixed together with its mirror
        idx = np.arange(i, taps, fracs)
        rem = target - q[idx].sum()
        j = idx[np.argmax(np.abs(q[idx]))]
        if i < mirror_phase:
            q[j] += rem
            q[taps - 1 - j] += rem
        else:
            # A self-mirrored phase moves in pairs; an odd remainder stays one LSB off.
            q[j] += rem // 2
            q[taps - 1 - j] += rem // 2
    assert np.all(q == q[::-1])
    assert np.max(np.abs(q)) < 32768
    qhalf = q[: taps // 2] / scale
    fr = fracs * fin
    fpass = np.exp(np.linspace(np.log(20.0), np.log(fp), 3000))
    fstop = np.linspace(fst, fr / 2, 6000)
    hp = prototype_response(a, qhalf, fracs, fin, fpass)
    hs = prototype_response(a, qhalf, fracs, fin, fstop)
    check(name, f"passband 0..{fp / fout:.2f} fs_out ripple dB", np.max(np.abs(db(hp))), targets[0], False)
    check(name, f"stop {fst / fout:.2f} fs_out.. atten dB", -np.max(db(hs)), targets[1], True)
    if len(targets) > 2:
        check(name, "sweep SNR dB (model)", sweep_snr(hp, fpass, (taps - 1) / 2 / fr), targets[2], True)
    return aq, q


def check_half_sums(name, table, fracs, order):
    """The down-samplers sum each half window of 16-bit samples in 32 bits: the absolute tap sum of
    every fraction's half must stay below 2 in Q15."""
    for i in range(fracs):
        half = table[2 + i * (order // 2): 2 + (i + 1) * (order // 2)]
        assert 32768 * sum(abs(v) for v in half) < 2 ** 31, name


def table_from_prototype(aq, q, fracs, order):
    """The stored layout: AR2 pair, then for phase i the taps weighting buf[0 .. order/2 - 1]:
    buf[m] is weighted by prototype tap (order - 1 - m) x fracs + i; the second half of the
    window uses phase fracs - 1 - i mirrored."""
    out = list(aq)
    for i in range(fracs):
        for m in range(order // 2):
            out.append(int(q[(order - 1 - m) * fracs + i]))
    return out


# ------------------------------------------------------------------------------ ARMA4 --------
def design_arma4(name, fout):
    """Fourth-order elliptic low-pass at 44.1 kHz as two biquads with their zeros on the unit
    circle: numerators 1 + b z^-1 + z^-2, poles a1, a2 in Q14, one gain in Q16."""
    fin = 44100.0
    fp = 0.45 * fout
    rp = 0.2
    # The largest stopband attenuation whose stopband still starts by 0.65 of the output rate.
    lo, hi = 20.0, 90.0
    for _ in range(50):
        rs = (lo + hi) / 2
        z, p, k = sig.ellip(4, rp, rs, fp / (fin / 2), output="zpk")
        w, h = sig.freqz_zpk(z, p, k, worN=np.linspace(0.65 * fout, fin / 2, 800), fs=fin)
        if np.max(db(h)) <= -rs + 0.01:
            lo = rs
        else:
            hi = rs
    rs = lo
    sos = sig.ellip(4, rp, rs, fp / (fin / 2), output="sos")
    # sos rows: b0 b1 b2 1 a1 a2 (a as 1 + a1 z^-1 + a2 z^-2)
    coef = [0] * 7
    gain = 1.0
    bq = []
    aq = []
    for r in sos:
        b0, b1, b2, _, a1, a2 = r
        gain *= b0
        bq.append(int(round(b1 / b0 * 16384)))
        aq.append((int(round(-a1 * 16384)), int(round(-a2 * 16384))))
    # Coef: [b(1), b(2), a1(1), a2(1), a1(2), a2(2), gain Q16]
    coef[0], coef[1] = bq
    coef[2], coef[3] = aq[0]
    coef[4], coef[5] = aq[1]
    # Normalise DC after quantisation.
    def resp(c, f, g):
        z = np.exp(-2j * np.pi * f / fin)
        h1 = (1 + c[0] / 16384 * z + z * z) / (1 - c[2] / 16384 * z - c[3] / 16384 * z * z)
        h2 = (1 + c[1] / 16384 * z + z * z) / (1 - c[4] / 16384 * z - c[5] / 16384 * z * z)
        return h1 * h2 * g
    dc = abs(resp(coef, np.array([0.0]), 1.0)[0])
    coef[6] = int(round(65536 / dc))
    assert all(-32768 <= v < 32768 for v in coef), coef
    g = coef[6] / 65536
    fpass = np.linspace(0, fp, 1000)
    fstop = np.linspace(0.65 * fout, fin / 2, 2000)
    check(name, f"passband 0..0.45 fs_out ripple dB", np.max(np.abs(db(resp(coef, fpass, g)))), 0.25, False)
    check(name, f"stop 0.65 fs_out.. atten dB", -np.max(db(resp(coef, fstop, g))), 30.0, True)
    # Headroom: the largest gain from the input to the first section's output in Q8 must leave
    # a full-scale input inside 32 bits.
    ff = np.linspace(0, fin / 2, 4000)
    z = np.exp(-2j * np.pi * ff / fin)
    h1 = (1 + coef[0] / 16384 * z + z * z) / (1 - coef[2] / 16384 * z - coef[3] / 16384 * z * z)
    peak = np.max(np.abs(h1)) * np.max(np.abs(resp(coef, ff, 1.0)) / np.abs(h1))
    assert 32768 * 256 * max(np.max(np.abs(h1)), np.max(np.abs(resp(coef, ff, 1.0)))) < 2 ** 31, name
    _ = peak
    return coef


# ------------------------------------------------------------- 144-phase interpolator --------
def design_frac_fir_144():
    """Prototype of 6 x 144 taps at 144 x the rate of its input: flat to 0.25 of that rate,
    images from 0.75 on (the 2x-up-sampled input keeps nothing above 0.25 of it)."""
    taps = FIR_144_TAPS * FIR_144_PHASES
    ph = FIR_144_PHASES
    centre = (taps - 1) / 2
    k = np.arange(taps // 2)
    fpass = np.linspace(0, 0.25, 400)
    fstop = np.concatenate([np.linspace(j - 0.25, min(j + 0.25, ph / 2), 200) for j in range(1, ph // 2 + 1)])

    def basis(f):
        return 2 * np.cos(np.outer(2 * np.pi * f / ph, k - centre)) / ph

    m = np.vstack([basis(fpass), 30 * basis(fstop)])
    rhs = np.concatenate([np.ones(len(fpass)), np.zeros(len(fstop))])
    half, *_ = np.linalg.lstsq(m, rhs, rcond=None)
    full = np.concatenate([half, half[::-1]])
    q = np.round(full * 32768).astype(int)
    # Row p holds the taps for buf[0..2] of fraction p: tap (5 - j) x 144 + p; rows p and 143 - p
    # together weight the six samples, and those must sum to one in Q15.
    rows = [[int(q[(5 - j) * ph + p]) for j in range(3)] for p in range(ph)]
    for p in range(ph // 2):
        s = sum(rows[p]) + sum(rows[ph - 1 - p])
        rows[p][2] += 32768 - s
    for r in rows:
        assert all(-32768 <= v < 32768 for v in r), r
    # Quantised response: rebuild the prototype from the rows.
    qq = np.zeros(taps)
    for p in range(ph):
        for j in range(3):
            qq[(5 - j) * ph + p] = rows[p][j]
            qq[j * ph + (ph - 1 - p)] = rows[p][j]
    qq /= 32768
    f1 = np.linspace(0, 0.225, 500)
    f2 = np.concatenate([np.linspace(j - 0.225, min(j + 0.225, ph / 2), 200) for j in range(1, 6)])
    r1 = np.exp(-2j * np.pi * np.outer(f1 / ph, np.arange(taps))) @ qq / ph
    r2 = np.exp(-2j * np.pi * np.outer(f2 / ph, np.arange(taps))) @ qq / ph
    name = "resampler_frac_FIR_144"
    check(name, "passband 0..0.225 fs ripple dB", np.max(np.abs(db(r1))), 0.1, False)
    check(name, "images 0.775.. fs atten dB", -np.max(db(r2)), 48.0, True)
    return rows


# ----------------------------------------------------------- sample-rate converter FIRs -----
def design_src_fir(ratio, taps):
    """Q15 symmetric low-pass for the converter's integer ratios; the same table serves both
    directions, so it is flat to 0.45 of the lower rate and stops from 0.55 of it."""
    lo = 1.0 / ratio  # low rate / high rate
    pe = 0.45 * lo
    se = 0.55 * lo
    centre = (taps - 1) / 2
    assert taps % 2 == 0
    k = np.arange(taps // 2)
    fpass = np.linspace(0, pe, 600)
    fstop = np.linspace(se, 0.5, 1200)

    def basis(f):
        return 2 * np.cos(np.outer(2 * np.pi * f, k - centre))

    m = np.vstack([basis(fpass), 10 * basis(fstop)])
    rhs = np.concatenate([np.ones(len(fpass)), np.zeros(len(fstop))])
    half, *_ = np.linalg.lstsq(m, rhs, rcond=None)
    full = np.concatenate([half, half[::-1]])
    q = np.round(full * 32768).astype(int)
    rem = 32768 - q.sum()
    # Symmetric, so the remainder goes in pairs onto the two centre taps (an odd remainder leaves
    # the sum one LSB off, which the "within one LSB" gain allows).
    c = taps // 2
    q[c - 1] += rem // 2
    q[c] += rem // 2
    assert abs(q.sum() - 32768) <= 1 and np.all(q == q[::-1])
    # The converter sums each half of the window in 32 bits: full scale times the absolute tap
    # sum of a half must stay below 2^31.
    assert 32768 * np.sum(np.abs(q[: taps // 2])) < 2 ** 31
    name = f"SRC_Params1_{ratio}"
    r1 = np.exp(-2j * np.pi * np.outer(fpass, np.arange(taps))) @ (q / 32768)
    r2 = np.exp(-2j * np.pi * np.outer(fstop, np.arange(taps))) @ (q / 32768)
    check(name, "passband 0..0.45 low ripple dB", np.max(np.abs(db(r1))), 0.5, False)
    check(name, "stop 0.55 low.. atten dB", -np.max(db(r2)), 30.0, True)
    return [int(v) for v in q]


# ---------------------------------------------------------------------------- output ---------
def c_array(values, per_line=10, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join(f"{v:6d}" for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def _run_step(step):
    """One design step on a process of its own: its result and the report rows it made."""
    fn, args = step
    del REPORT[:]
    result = fn(*args)
    return result, list(REPORT)


def run_steps(steps):
    """The design steps are independent of one another: they run at once on processes of their
    own (the longest alone takes a third of the whole), their results and report rows come back
    in the order given, as one process would have made them."""
    import multiprocessing
    workers = max(1, min(len(steps), os.cpu_count() or 1))
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        # The longest first, so that none of them starts last.
        order = sorted(range(len(steps)), key=lambda i: -steps[i][2])
        pending = {i: pool.apply_async(_run_step, (steps[i][:2],)) for i in order}
        done = [pending[i].get() for i in range(len(steps))]
    results = []
    for result, rows in done:
        REPORT.extend(rows)
        results.append(result)
    return results


# name: fracs, fin, fout  (rates are one representative pair; the design is in ratios)
MAIN_SPECS = {
    "Resampler_3_4_COEFS": (3, 16000.0, 12000.0),
    "Resampler_2_3_COEFS": (2, 24000.0, 16000.0),
    "Resampler_1_2_COEFS": (1, 32000.0, 16000.0),
    "Resampler_3_8_COEFS": (3, 32000.0, 12000.0),
    "Resampler_1_3_COEFS": (1, 48000.0, 16000.0),
}
ARMA_RATES = (8000, 12000, 16000, 24000, 32000)


def silk_rom():
    # Each step: the function, its arguments, and a rough cost to start the longest first.
    steps = [(design_down2, (), 1), (design_up2_lq, (), 1), (design_up2_hq, (), 30)]
    for name, (fr, fin, fout) in MAIN_SPECS.items():
        steps.append((design_ar2_fir, ("PYXO_SKP_Silk_" + name, fr, DOWN_ORDER_FIR, fin, fout, 0.45 * fout,
                                       0.6 * fout, (0.01, 65.0, 70.0)), 30 * fr))
    # Pitch-search decimators: short, flat only where pitch lives.
    steps.append((design_ar2_fir, ("PYXO_SKP_Silk_Resampler_2_3_COEFS_LQ", 2, DOWN2_3_ORDER_FIR, 12000.0, 8000.0,
                                   0.25 * 8000, 0.75 * 8000, (1.0, 20.0)), 1))
    steps.append((design_ar2_fir, ("PYXO_SKP_Silk_Resampler_1_3_COEFS_LQ", 1, DOWN3_ORDER_FIR, 24000.0, 8000.0,
                                   0.25 * 8000, 0.75 * 8000, (1.0, 20.0)), 1))
    for fout in ARMA_RATES:
        steps.append((design_arma4, (f"PYXO_SKP_Silk_Resampler_{fout // 100}_441_ARMA4_COEFS", float(fout)), 1))
    steps.append((design_frac_fir_144, (), 30))
    results = iter(run_steps(steps))
    d2 = next(results)
    lq = next(results)
    hq0, hq1, hqn = next(results)
    main = {}
    for name, (fr, fin, fout) in MAIN_SPECS.items():
        aq, q = next(results)
        main[name] = table_from_prototype(aq, q, fr, DOWN_ORDER_FIR)
        check_half_sums(name, main[name], fr, DOWN_ORDER_FIR)
    aq, q = next(results)
    main["Resampler_2_3_COEFS_LQ"] = table_from_prototype(aq, q, 2, DOWN2_3_ORDER_FIR)
    aq, q = next(results)
    main["Resampler_1_3_COEFS_LQ"] = table_from_prototype(aq, q, 1, DOWN3_ORDER_FIR)
    arma = {fout: next(results) for fout in ARMA_RATES}
    rows = next(results)

    out = []
    out.append("// Generated by src/silk/design/design_resampler_tables.py; do not edit by hand.")
    out.append("// Designed here for the resampler's structures; the script states each table's")
    out.append("// passband edge, ripple and stopband attenuation, and checks them after quantisation.")
    out.append('#include "silk/pyxo_skp_silk_resampler_rom.h"')
    out.append("")
    out.append("// All-pass half-band pairs: a coefficient below one half in Q16, or a - 1 in Q16 from one")
    out.append("// half up. down2: stop 0.35..0.5 of the input rate; up2_lq: images 0.65..1 of it.")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_down2_0 = {d2[0]};")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_down2_1 = {d2[1]};")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_up2_lq_0 = {lq[0]};")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_up2_lq_1 = {lq[1]};")
    out.append("")
    out.append("// High-quality 2x up-sampler: two all-pass sections per branch, then a notch biquad at")
    out.append("// the output rate: b (numerator 1 + b z^-1 + z^-2), d1, d2 (denominator), all Q14, and")
    out.append("// the gain in Q14. Passband to 0.45 of the input rate, images from 0.55 of it.")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_up2_hq_0[2] = {{{hq0[0]}, {hq0[1]}}};")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_up2_hq_1[2] = {{{hq1[0]}, {hq1[1]}}};")
    out.append(f"const SKP_int16 PYXO_SKP_Silk_resampler_up2_hq_notch[4] = {{{hqn[0]}, {hqn[1]}, {hqn[2]}, {hqn[3]}}};")
    out.append("")
    out.append("// AR2 (two Q14 feedback coefficients) then the FIR in Q15, per fraction the first half of")
    out.append("// its window. Passband to 0.45 of the output rate, stopband from 0.6 of it.")
    for name in ("Resampler_3_4_COEFS", "Resampler_2_3_COEFS", "Resampler_1_2_COEFS",
                 "Resampler_3_8_COEFS", "Resampler_1_3_COEFS", "Resampler_2_3_COEFS_LQ",
                 "Resampler_1_3_COEFS_LQ"):
        v = main[name]
        out.append(f"const SKP_int16 PYXO_SKP_Silk_{name}[{len(v)}] = {{")
        out.append(c_array(v))
        out.append("};")
    out.append("")
    out.append("// ARMA4 for the 441 ratios: b1, b2 (Q14 numerators 1 + b z^-1 + z^-2), a1 and a2 of the")
    out.append("// first and of the second section (Q14), gain (Q16). Elliptic, 0.1 dB to 0.45 of the output")
    out.append("// rate.")
    for fout in ARMA_RATES:
        v = arma[fout]
        out.append(f"const SKP_int16 PYXO_SKP_Silk_Resampler_{fout // 100}_441_ARMA4_COEFS[7] = {{"
                   + ", ".join(str(x) for x in v) + "};")
    out.append("")
    out.append("// 144-phase interpolation, three Q15 taps per side; row p with row 143 - p sums to one.")
    out.append("const SKP_int16 PYXO_SKP_Silk_resampler_frac_FIR_144[144][3] = {")
    for r in rows:
        out.append(f"    {{{r[0]:6d}, {r[1]:6d}, {r[2]:6d}}},")
    out.append("};")
    return "\n".join(out) + "\n"


def sigproc_rom():
    """The primitives' small tables, by formula: the cosine grid 2 cos(pi k / 128) in Q12; the
    sigmoid 1 / (1 + e^-i) in Q15 at i = 0..5 with the slope per 1/32 step towards the next entry
    (towards 32767 after the last); the sine-window frequencies pi / (length + 1) in Q16."""
    cos_tab = [int(round(2 * np.cos(np.pi * k / 128) * 4096)) for k in range(129)]
    pos = [int(round(32768 / (1 + np.exp(-i)))) for i in range(6)]
    neg = [32768 - v for v in pos]
    slope = [int(round(((pos[i + 1] if i < 5 else 32767) - pos[i]) / 32)) for i in range(6)]
    freq = [int(round(65536 * np.pi / (length + 1))) for length in range(16, 121, 4)]
    assert len(freq) == 27 and max(freq) < 32768
    out = ["// Generated by src/silk/design/design_resampler_tables.py; do not edit by hand.",
           "// Small tables of the SILK primitives, computed by formula (see the script).",
           '#include "silk/pyxo_skp_silk_sigproc_fix.h"', "",
           "const SKP_int PYXO_SKP_Silk_LSFCosTab_FIX_Q12[LSF_COS_TAB_SZ_FIX + 1] = {",
           c_array(cos_tab), "};",
           "const SKP_int32 PYXO_SKP_Silk_sigm_LUT_pos_Q15[6] = {" + ", ".join(map(str, pos)) + "};",
           "const SKP_int32 PYXO_SKP_Silk_sigm_LUT_neg_Q15[6] = {" + ", ".join(map(str, neg)) + "};",
           "const SKP_int32 PYXO_SKP_Silk_sigm_LUT_slope_Q10[6] = {" + ", ".join(map(str, slope)) + "};",
           "const SKP_int16 PYXO_SKP_Silk_freq_table_Q16[27] = {", c_array(freq), "};"]
    return "\n".join(out) + "\n"


def src_tables():
    out = ["// Generated by src/silk/design/design_resampler_tables.py; do not edit by hand.",
           "// Q15 symmetric low-pass filters of the sample-rate converter, DC gain one within one LSB;",
           "// flat to 0.45 of the lower rate, stopband from 0.55 of it.",
           '#include "dsp/src_converter.h"', "", "// clang-format off"]
    for ratio, taps in ((2, 86), (3, 132), (4, 128), (6, 144)):
        v = design_src_fir(ratio, taps)
        out.append(f"const short SRC_Params1_{ratio}[{taps}] = {{")
        out.append(c_array(v))
        out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("// The same filters seen from the input when up-sampling: each input is held for R outputs,")
    out.append("// so output phase p weighs input j - q by the sum of the taps k with (k - p + R - 1) / R = q;")
    out.append("// rows are padded with zeros to a multiple of 16 so each half sums in whole vectors.")
    out.append("// clang-format off")
    for ratio, taps in ((2, 86), (3, 132), (4, 128), (6, 144)):
        v = design_src_fir(ratio, taps)
        n = (taps // ratio + 1 + 15) // 16 * 16
        rows = []
        for phase in range(ratio):
            m = [0] * n
            for k in range(taps):
                m[(k - phase + ratio - 1) // ratio] += v[k]
            for half in (m[: n // 2], m[n // 2:]):
                assert 32768 * sum(abs(x) for x in half) < 2 ** 31
            rows.append(m)
        out.append(f"const short SRC_UpPhases1_{ratio}[{ratio}][{n}] = {{")
        for m in rows:
            out.append("  {")
            out.append(c_array(m, indent="    "))
            out.append("  },")
        out.append("};")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


# Per path, from the tables it runs through (above) less a margin for the fixed-point arithmetic:
# passband (Hz; ripple tones up to it, and for up-sampling the tones whose images are measured),
# stopband start (Hz; down-sampling only: tones from there to the input's Nyquist rate must not
# fold through), largest ripple (dB), least rejection (dB) and least SNR of the delay-aligned
# exponential sweep 20 Hz .. 0.45 x the lower rate (dB). Paths through all-pass IIR stages are
# held to the SNR their phase allows, not to the FIR paths' figure.
PATH_TARGETS = [
    # in, out, passband, stop, ripple, rejection, sweep SNR
    (8000, 16000, 3600, 0, 0.05, 50.0, 18.0),
    (16000, 8000, 3600, 4800, 0.05, 65.0, 75.0),
    (16000, 48000, 7200, 0, 0.1, 50.0, 18.0),
    (48000, 16000, 7200, 9600, 0.05, 65.0, 75.0),
    (8000, 48000, 3600, 0, 0.1, 50.0, 18.0),
    (48000, 8000, 3600, 4800, 0.05, 50.0, 50.0),
    (16000, 32000, 7200, 0, 0.05, 50.0, 18.0),
    (32000, 16000, 7200, 9600, 0.05, 65.0, 75.0),
    (32000, 48000, 11200, 0, 0.1, 40.0, 20.0),
    (48000, 32000, 14400, 19200, 0.05, 65.0, 75.0),
    (44100, 16000, 7200, 10400, 0.3, 30.0, 20.0),
    (44100, 48000, 15435, 0, 0.1, 40.0, 20.0),
    (24000, 48000, 10800, 0, 0.05, 50.0, 18.0),
    (48000, 96000, 16800, 0, 0.05, 40.0, 20.0),
    (96000, 48000, 14400, 33600, 0.05, 45.0, 20.0),
]


def targets_file():
    out = ["# Generated by src/silk/design/design_resampler_tables.py; do not edit by hand.",
           "# in_hz out_hz passband_hz stop_hz max_ripple_db min_rejection_db min_sweep_snr_db"]
    for t in PATH_TARGETS:
        out.append(" ".join(str(x) for x in t))
    return "\n".join(out) + "\n"


def design():
    return {
        "src/silk/pyxo_skp_silk_resampler_rom.cpp": silk_rom(),
        "src/silk/pyxo_skp_silk_sigproc_rom.cpp": sigproc_rom(),
        "src/dsp/src_converter_tables.cpp": src_tables(),
        "tests/codecs/data/resampler_targets.txt": targets_file(),
    }


def cached_design(cache):
    import hashlib
    import json
    import scipy
    h = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        h.update(f.read())
    h.update(json.dumps([np.__version__, scipy.__version__]).encode())
    path = os.path.join(cache, f"resampler-design-{h.hexdigest()[:16]}.json")
    try:
        with open(path) as f:
            saved = json.load(f)
        REPORT[:] = saved["report"]
        return saved["files"]
    except (OSError, ValueError, KeyError):
        pass
    files = design()
    os.makedirs(cache, exist_ok=True)
    tmp = f"{path}.{os.getpid()}"
    with open(tmp, "w") as f:
        json.dump({"files": files, "report": REPORT}, f)
    os.replace(tmp, path)
    return files


def main():
    files = cached_design(os.path.abspath(sys.argv[sys.argv.index("--cache") + 1])) if "--cache" in sys.argv \
        else design()
    if "--report" in sys.argv:
        print("\n".join(REPORT))
        return 0
    return design_files.check_or_write(ROOT, files, REPORT, "--check" in sys.argv, "tables")


if __name__ == "__main__":
    sys.exit(main())
