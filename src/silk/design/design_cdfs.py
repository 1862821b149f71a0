"""Entropy tables of the SILK bitstream (all but the NLSF and LTP ones) and the encoder's rate tables.

Writes src/silk/pyxo_skp_silk_tables_cdf.cpp (through design_codec_tables.py).

Every CDF is stored in 16-bit form: cdf[0] = 0, cdf[n] = 65535, symbol s owning [cdf[s], cdf[s + 1]),
every symbol at least one step wide. Each comes with a start index for the decoder's search: the
median symbol (the one whose interval holds 32768), which keeps the expected search short.

How each table is made:
  * Symbols of the analysis (VAD flag, signal type and quantisation-offset type, pitch lag, contour
    and lag change, subframe gain indices) come from a stand-in of the encoder's analysis run over
    silk_corpus.py's training set at 8, 12, 16 and 24 kHz: LPC whitening, normalised correlation of
    the residual per 5 ms subframe, the voicing threshold and lag biases of the pitch search, the
    sparseness and LTP-gain rules for the offset type, and the gain quantiser of the bitstream
    (re-implemented exactly, with this library's lin2log and log2lin) on the subframe residual
    energies turned into a quantisation step by the target SNR.
  * Symbols only the excitation quantiser produces (rate levels, pulses per block, shell splits,
    LSBs, signs) come from a stand-in quantiser: the LPC residual (minus a one-tap long-term
    prediction in voiced frames) divided by the dequantised gain, flipped by a random sign as the
    quantiser's generator does, shifted by the quantisation offset and cut with the quantiser's
    dead-zone thresholds. The 9 rate levels are trained by rate-minimising clustering: each frame
    takes the level whose tables code it in the fewest bits (the encoder's rule), each level's
    tables are the histogram of its frames.
  * A second pass (second_pass, on design_encoder_symbols.py's counts) retrains the tables whose
    symbols the whole encoder draws clearly otherwise than the stand-in: the gain changes and the
    type-offset tables.
  * Histograms get one count per symbol and, where a symbol space is large or sparse, a share of a
    smooth prior (a neighbour kernel for lags, the binomial split for the shell coder).
  * Seed (the frame counter's low bits) and internal rate are uniform by construction; the frame
    termination follows a documented packet model (below).
  * Quantization_Offsets_Q10 by quantile fitting on the magnitudes of the quantiser targets that
    fall into the zero bin, per signal type and offset type: the lower quartile for offset type 0
    (sparse or well-predicted frames, whose zeros stay close to zero), the median for type 1
    (noise-like frames, whose zeros are filled to their typical magnitude).
  * Target-rate tables: per internal rate the bit rate that the whole encoder spends on the
    training set at each SNR of the SNR table (second pass, design_encoder_symbols.rates: complexity
    2, 20 ms packets, the channel buffer held empty), so that a target rate is met on average; the
    table starts at 0 and ends at 100000 bit/s. The first pass's model of these rates (the stand-in
    coder's bits over active frames, scaled so that 11000 bit/s at 8 kHz sits on the fourth
    breakpoint) only calibrates the stand-in's step (STEP_SCALE) and stays in the report.
The held-out set gives the average code lengths of the report. The eight streams (two sets, four
rates) are analysed by WORKERS processes of one thread each.
"""
import hashlib
import json
import math
import os
import sys

import numpy as np
import scipy.signal as sig

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import design_report  # noqa: E402

RATES = (8000, 12000, 16000, 24000)
SNR_TABLE_Q1 = (19, 31, 35, 39, 43, 47, 54, 64)
N_LEVELS_QGAIN = 64
MIN_DELTA_GAIN, MAX_DELTA_GAIN = -4, 40
MAX_PULSES_TABLE = (6, 8, 12, 18)  # largest sum of 2, 4, 8 and 16 magnitudes without a shift
MAX_PULSES = 18
WORKERS = 4
N_RATE_LEVELS = 10  # 9 levels and the row for escapes and shifted sums
SHELL = 16
PITCH_DELTA_MAX = 10
# Packet model of the frame termination: share of packets of 1 .. 5 frames, and the share of
# packets that carry the LBRR copy of the previous packet (2) or of the one before (3).
PACKET_FRAMES_SHARE = (0.5, 0.2, 0.1, 0.1, 0.1)
LBRR_SHARE = {2: 0.2, 3: 0.1}
# Side information not designed here, in bits per frame: NLSF stage indices (order 10, 16) and
# interpolation factor, LTP periodicity, codebook and scale indices of a voiced frame.
NLSF_BITS = {10: 19.0, 16: 26.0}
INTERP_BITS = 2.0
LTP_BITS_VOICED = 14.0
WRAP_UP_BITS = 8.0
# The corpus carries a noise floor, so its silent frames never reach the lowest gain index, which a
# muted or digitally silent input always takes: it keeps this share of the first gain's mass.
GAIN_FLOOR_SHARE = 0.01
ANCHOR_RATE_NB = 11000  # bit/s at 8 kHz that must map to the fourth SNR of the table
# The stand-in quantiser has no noise shaping and a one-tap long-term predictor, so a step giving
# the plain SNR on the residual spends far more bits than the encoder; this factor on the step
# brings its rate at the anchor near ANCHOR_RATE_NB (what is left is scaled out in the rate tables).
STEP_SCALE = 4.0


# ----------------------------------------------------------------------- fixed-point helpers ----
def lin2log(x):
    x = int(x)
    n = x.bit_length()
    frac = (x >> (n - 8)) & 0x7F if n >= 8 else (x << (8 - n)) & 0x7F
    return ((n - 1) << 7) + frac + ((frac * (128 - frac) * 179) >> 16)


def smulwb(a, b):
    b = ((int(b) + 0x8000) & 0xFFFF) - 0x8000
    return (int(a) * b) >> 16


def log2lin(v):
    if v < 0:
        return 0
    if v >= 31 << 7:
        return 0x7FFFFFFF
    out = 1 << (v >> 7)
    frac = v & 0x7F
    corr = frac + smulwb(frac * (128 - frac), -174)
    if v < 2048:
        out = out + ((out * corr) >> 7)
    else:
        out = out + (out >> 7) * corr
    return out


def gains_quant(gains_q16, prev, conditional):
    """The bitstream's gain quantiser: coded indices, dequantised gains, new previous index."""
    idx, out = [], []
    prev = min(max(prev, 0), N_LEVELS_QGAIN - 1)
    for k, g in enumerate(gains_q16):
        ind = smulwb(2420, lin2log(max(int(g), 1)) - 2176)
        if ind < prev:
            ind += 1
        if k == 0 and not conditional:
            ind = min(max(ind, 0), N_LEVELS_QGAIN - 1)
            ind = max(ind, prev - 4)
            idx.append(ind)
            prev = ind
        else:
            # The running index stays on the table.
            d = min(max(ind - prev, MIN_DELTA_GAIN, -prev), MAX_DELTA_GAIN, N_LEVELS_QGAIN - 1 - prev)
            prev += d
            idx.append(d - MIN_DELTA_GAIN)
        out.append(log2lin(min(smulwb(27 * 65536 + 5201, prev), 1791) + 2176))
    return idx, out, prev


# ------------------------------------------------------------------------------ CDF helpers ----
def to_cdf(weights):
    """16-bit CDF of the given (positive) weights; every symbol at least one step wide."""
    w = np.asarray(weights, dtype=np.float64)
    n = len(w)
    assert n >= 2 and np.all(w > 0)
    steps = np.maximum(1, np.floor(w / w.sum() * 65535 + 0.5)).astype(np.int64)
    while steps.sum() != 65535:  # move the rounding slack onto the widest symbols
        i = int(np.argmax(steps))
        steps[i] += 65535 - steps.sum() if steps.sum() < 65535 else -min(steps.sum() - 65535, steps[i] - 1)
    return [0] + [int(v) for v in np.cumsum(steps)]


def median_ix(cdf):
    for s in range(len(cdf) - 1):
        if cdf[s + 1] > 32768:
            return s
    return len(cdf) - 2


def bits_q6(cdf):
    return [int(round(-64 * math.log2((cdf[i + 1] - cdf[i]) / 65535.0))) for i in range(len(cdf) - 1)]


def smoothed(counts, prior=None, prior_weight=0.0, floor=1.0):
    c = np.asarray(counts, dtype=np.float64)
    w = c + floor
    if prior is not None:
        p = np.asarray(prior, dtype=np.float64)
        w = w + prior_weight * p / p.sum()
    return w


def hist(symbols, n):
    s = np.asarray(symbols, dtype=np.int64)
    return np.bincount(s, minlength=n)[:n].astype(np.float64) if len(s) else np.zeros(n)


def report_cdf(name, cdf, heldout):
    e, a = design_report.cdf_figures(cdf, heldout)
    design_report.add_cdf(name, e, a)


# --------------------------------------------------------------------------- analysis stand-in ----
def levinson(r, order):
    a = np.zeros(order + 1)
    a[0] = 1.0
    err = r[0]
    for i in range(1, order + 1):
        if err <= 0:
            break
        k = -(r[i] + np.dot(a[1:i], r[i - 1:0:-1])) / err
        a[1:i + 1] = a[1:i + 1] + k * a[i - 1::-1][:i]
        err *= 1 - k * k
    return a


def frame_lpc(seg, order):
    w = np.sin(np.pi * (np.arange(len(seg)) + 0.5) / len(seg))
    xw = seg * w
    r = np.array([np.dot(xw[:len(xw) - i], xw[i:]) for i in range(order + 1)])
    r[0] = r[0] * (1 + 1e-4) + 1e-9
    return levinson(r, order) * 0.99 ** np.arange(order + 1)


def sigmoid(x):
    return 1.0 / (1.0 + math.exp(-x))


class Frames:
    """Per-frame analysis results of one set at one rate."""


def analyse(x, rate, cb, frame_sel, snr_of_frame):
    """Runs the analysis stand-in over the selected frames of signal x (float, 16-bit scale)."""
    khz = rate // 1000
    L, sub = 20 * khz, 5 * khz
    order = 10 if khz == 8 else 16
    min_lag, max_lag = 2 * khz, 18 * khz
    offs = np.array(cb)  # contours x 4 subframes
    lo, hi = min_lag + int(offs.min()) - 2, max_lag + int(offs.max()) + 2
    lo = max(lo, 1)
    la = 2 * khz
    noise_db = -70.0
    out = []
    prev_uv = 1
    prev_ok = -2
    for f in frame_sel:
        start = f * L
        if start - hi - L - order < 0 or start + L + la > len(x):
            continue
        if f != prev_ok + 1:
            prev_uv = 1
        prev_ok = f
        frame = x[start:start + L]
        e_db = 10 * math.log10(np.mean(frame ** 2) / 32768.0 ** 2 + 1e-12)
        # Noise floor: follows drops at once, rises slowly (2 dB per second).
        noise_db = e_db if e_db < noise_db else noise_db + 0.04
        act = sigmoid((e_db - noise_db - 9.0) / 2.5)
        r0 = np.dot(frame, frame) + 1e-9
        tilt = float(np.dot(frame[1:], frame[:-1]) / r0)
        a = frame_lpc(x[start - L // 2:start + L + la], order)
        seg = x[start - hi - order:start + L]
        res = sig.lfilter(a, [1.0], seg)[order:]  # residual over [start - hi, start + L)
        base = hi
        C = np.zeros((4, hi - lo + 1))
        for k in range(4 if act > 0.1 else 0):  # inactive frames are unvoiced: no search
            t = res[base + k * sub:base + (k + 1) * sub]
            past = np.lib.stride_tricks.sliding_window_view(res[base + k * sub - hi:base + (k + 1) * sub - lo], sub)
            past = past[::-1]  # row i: lag lo + i
            den = np.sqrt(np.dot(t, t) * np.einsum("ij,ij->i", past, past)) + 1e-9
            C[k] = past @ t / den
        lags = np.arange(min_lag, max_lag + 1)
        S = np.mean(C[:, lags - lo], axis=0) - 0.05 * np.log2(lags)
        d = int(lags[int(np.argmax(S))])
        thr = 0.45 - 130 * order / 32768.0 - 0.093 * act + 0.15 * prev_uv - 0.1 * tilt
        best = None
        jj = np.arange(len(offs))
        for dd in range(max(min_lag, d - 2), min(max_lag, d + 2) + 1):
            sc = np.mean(C[np.arange(4)[None, :], dd + offs - lo], axis=1)
            if khz != 8:
                sc = sc * (1.0 - 0.05 * (jj - 17) ** 2 / dd)
            sc = np.where(dd + offs[:, 0] > max_lag, -np.inf, sc)
            j = int(np.argmax(sc))
            if np.isfinite(sc[j]) and (best is None or sc[j] > best[0]):
                best = (float(sc[j]), dd, j)
        voiced = act > 0.1 and best is not None and np.mean(C[np.arange(4), best[1] + offs[best[2]] - lo]) > thr
        r = Frames()
        r.rate, r.act, r.vad = rate, act, int(act > 25 / 256.0)
        r.voiced = bool(voiced)
        r.frame = f
        sub_res = res[base:base + L].copy()
        if voiced:
            r.lag_ix = best[1] - min_lag
            r.contour = best[2]
            r.corr = float(np.mean(C[np.arange(4), best[1] + offs[best[2]] - lo]))
            ltp_in = np.zeros(L)
            for k in range(4):
                lag = best[1] + int(offs[best[2]][k])
                t = res[base + k * sub:base + (k + 1) * sub]
                p = res[base + k * sub - lag:base + (k + 1) * sub - lag]
                b = min(max(np.dot(t, p) / (np.dot(p, p) + 1e-9), 0.0), 1.0)
                ltp_in[k * sub:(k + 1) * sub] = b * p
            e_ltp = sub_res - ltp_in
            g_db = 10 * math.log10((np.dot(sub_res, sub_res) + 1e-9) / (np.dot(e_ltp, e_ltp) + 1e-9))
            r.otype = 0 if g_db + tilt > 1.0 else 1
            r.ltp_gain_db = g_db
            target = e_ltp
        else:
            r.lag_ix, r.contour, r.corr, r.ltp_gain_db = None, None, 0.0, 0.0
            blk = 2 * khz
            le = [math.log2(np.dot(res[base + i * blk:base + (i + 1) * blk], res[base + i * blk:base + (i + 1) * blk])
                            + blk) for i in range(10)]
            v = sum(abs(le[i] - le[i - 1]) for i in range(1, 10))
            sparse = sigmoid(0.4 * (v - 5.0))
            r.otype = 0 if sparse > 0.75 else 1
            r.sparse = sparse
            target = sub_res
        prev_uv = 0 if voiced else 1
        r.type = 0 if voiced else 1
        # Gains: the quantisation step that gives the frame's SNR on its residual.
        snr = SNR_TABLE_Q1[snr_of_frame(f)] / 2.0
        snr_adj = snr - 4.0 * (1 - act) ** 2 * 0.5
        snr_adj += 2.0 * r.corr if voiced else 2.0 * ((getattr(r, "sparse", 0.5)) - 0.5)
        r.snr_ix = snr_of_frame(f)
        gains = []
        for k in range(4):
            e = sub_res[k * sub:(k + 1) * sub]
            sigma = math.sqrt(np.mean(e * e))
            step = STEP_SCALE * math.sqrt(12.0) * sigma * 10 ** (-snr_adj / 20.0)
            if voiced:
                step *= 1.0 - 0.5 * sigmoid((r.ltp_gain_db - 12.0) / 4.0)
            gains.append(min(int(step * 65536 + 101376), 0x7FFFFFFF))
        r.gains_q16 = gains
        r.target = target
        r.order = order
        r.L = L
        out.append(r)
    return out


def select_frames(n_frames, keep):
    """Runs of 8 consecutive frames, every keep-th run (keeps frame-to-frame statistics)."""
    return [f for f in range(n_frames) if (f // 8) % keep == 0]


def analyse_job(job):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import silk_corpus
    folder, i, cb, keep = job
    rate = RATES[i]
    x = silk_corpus.load(folder, rate).astype(np.float64)
    n = len(x) // (rate // 50)
    # Each frame gets one of the SNRs 1 .. 6 of the table, cycling in runs of 8 frames.
    return analyse(x, rate, cb, select_frames(n, keep), lambda f: 1 + (f // 8 // keep + i) % 6)


def run_sets(sets, cbs):
    """Per (folder, keep) of sets, the analysed frames of each rate."""
    import multiprocessing
    jobs = [(folder, i, cbs[rate], keep) for folder, keep in sets for i, rate in enumerate(RATES)]
    with multiprocessing.get_context("fork").Pool(WORKERS) as pool:
        frames = pool.map(analyse_job, jobs, chunksize=1)
    return [dict(zip(RATES, frames[k:k + len(RATES)])) for k in range(0, len(frames), len(RATES))]


def quantise_gains(frames):
    """Gain indices per frame: independent first subframe (one frame per packet), and conditional."""
    for rate, fr in frames.items():
        prev = 1
        prev_c = 1
        last = -2
        for r in fr:
            if r.frame != last + 1:
                prev = prev_c = 1
            last = r.frame
            r.gain_ix, r.gains_deq, prev = gains_quant(r.gains_q16, prev, False)
            r.gain_ix_cond, _, prev_c = gains_quant(r.gains_q16, prev_c, True)


# ------------------------------------------------------------------------ stand-in quantiser ----
def quantise(r, offset_q10, rng):
    """Pulses of one frame from its target and dequantised gains (dead-zone thresholds, random flip)."""
    sub = r.L // 4
    step = np.repeat(np.array(r.gains_deq, dtype=np.float64) / 65536.0, sub)
    t = r.target / step
    sign = np.where(rng.random_sample(r.L) < 0.5, -1.0, 1.0)
    off = offset_q10 / 1024.0
    lam = 1229 / 1024.0 - 50 * 4 / 1024.0 - 0.3 * r.act - 0.2 * 0.5 - 0.1 * 0.5 + 1.5 * off
    rq = np.clip(t * sign, -64.0, 64.0) - off
    t1, t2, t3 = -1.5 - lam / 2, lam * off - lam / 2 - 0.5, 0.5 + lam / 2
    q = np.zeros(r.L)
    m1 = rq < t1
    q[m1] = np.floor(rq[m1] + lam / 2 + 0.5)
    q[(rq >= t1) & (rq < t2)] = -1
    m3 = rq > t3
    q[m3] = np.floor(rq[m3] - lam / 2 + 0.5)
    return q.astype(np.int64), rq


def shell_blocks(q):
    """Per block of 16: the shifts, the shifted magnitudes and the dropped magnitudes' low bits."""
    mag = np.abs(q).reshape(-1, SHELL)
    shifts = np.zeros(len(mag), dtype=np.int64)
    cur = mag.copy()
    while True:
        s2 = cur.reshape(len(cur), 8, 2).sum(2)
        s4 = s2.reshape(len(cur), 4, 2).sum(2)
        s8 = s4.reshape(len(cur), 2, 2).sum(2)
        s16 = s8.sum(1)
        bad = ((s2 > MAX_PULSES_TABLE[0]).any(1) | (s4 > MAX_PULSES_TABLE[1]).any(1)
               | (s8 > MAX_PULSES_TABLE[2]).any(1) | (s16 > MAX_PULSES_TABLE[3]))
        if not bad.any():
            break
        shifts[bad] += 1
        cur[bad] = mag[bad] >> shifts[bad][:, None]
    return shifts, cur, mag


def excitation_symbols(frames, offsets, seed):
    rng = np.random.RandomState(seed)
    ex = []
    for rate in RATES:
        for r in frames[rate]:
            q, _ = quantise(r, offsets[r.type][r.otype], rng)
            shifts, cur, mag = shell_blocks(q)
            ex.append((r, q, shifts, cur, mag))
    return ex


def block_symbol_counts(shifts, cur):
    """Per frame the counts of the 20 symbols its blocks code with its rate level's row."""
    sym = np.where(shifts > 0, MAX_PULSES + 1, cur.sum(1))
    return np.bincount(sym, minlength=MAX_PULSES + 2)


def design_rate_levels(ex):
    counts = np.array([block_symbol_counts(s, c) for (_, _, s, c, _) in ex], dtype=np.float64)
    types = np.array([r.type for (r, _, _, _, _) in ex])
    n = len(ex)
    nl = N_RATE_LEVELS - 1
    mean_sym = counts @ np.arange(MAX_PULSES + 2) / np.maximum(counts.sum(1), 1)
    order = np.argsort(mean_sym, kind="stable")
    assign = np.zeros(n, dtype=np.int64)
    assign[order] = np.arange(n) * nl // n
    pooled = counts.sum(0) + 1.0
    for _ in range(10):
        rows = []
        for k in range(nl):
            rows.append(to_cdf(smoothed(counts[assign == k].sum(0), pooled, 20.0, floor=0.5)))
        rl = [to_cdf(smoothed(np.bincount(assign[types == t], minlength=nl), floor=0.5)) for t in (0, 1)]
        bits = np.array([bits_q6(c) for c in rows], dtype=np.float64)
        rl_bits = np.array([bits_q6(c) for c in rl], dtype=np.float64)
        cost = counts @ bits.T + rl_bits[types]
        new = np.argmin(cost, axis=1)  # lowest level on ties, as the encoder chooses
        # Keep the levels ordered by their mean symbol: level 0 the sparsest.
        means = np.array([(counts[new == k].sum(0) @ np.arange(MAX_PULSES + 2)) / max(counts[new == k].sum(), 1)
                          if np.any(new == k) else 1e9 for k in range(nl)])
        rank = np.argsort(np.argsort(means, kind="stable"), kind="stable")
        new = rank[new]
        if np.array_equal(new, assign):
            break
        assign = new
    rows = [to_cdf(smoothed(counts[assign == k].sum(0), pooled, 20.0, floor=0.5)) for k in range(nl)]
    rl = [to_cdf(smoothed(np.bincount(assign[types == t], minlength=nl), floor=0.5)) for t in (0, 1)]
    return rows, rl


def choose_level(r, shifts, cur, rows_bits, rl_bits):
    c = block_symbol_counts(shifts, cur)
    cost = rows_bits @ c + rl_bits[r.type]
    return int(np.argmin(cost))


def shell_splits(cur):
    """Left parts of every split, per level (2, 4, 8, 16 samples): lists of (total, left)."""
    out = {0: [], 1: [], 2: [], 3: []}
    s1 = cur
    s2 = s1.reshape(len(s1), 8, 2).sum(2)
    s4 = s2.reshape(len(s1), 4, 2).sum(2)
    s8 = s4.reshape(len(s1), 2, 2).sum(2)
    s16 = s8.sum(1)
    out[3] = np.stack([s16, s8[:, 0]], 1)
    out[2] = np.stack([s8.reshape(-1), s4.reshape(-1, 2)[:, 0]], 1)
    out[1] = np.stack([s4.reshape(-1), s2.reshape(-1, 2)[:, 0]], 1)
    out[0] = np.stack([s2.reshape(-1), s1.reshape(-1, 2)[:, 0]], 1)
    return out


def shell_tables(splits_all):
    """Per shell level (0: splitting 2 ... 3: splitting 16) rows for totals 0 .. max."""
    tables = []
    for lev, maxp in enumerate((MAX_PULSES_TABLE[0], MAX_PULSES_TABLE[1], MAX_PULSES_TABLE[2], MAX_PULSES_TABLE[3])):
        sp = np.concatenate(splits_all[lev]) if splits_all[lev] else np.zeros((0, 2), dtype=np.int64)
        rows = []
        for p in range(maxp + 1):
            if p == 0:
                rows.append([0, 65535])
                continue
            left = sp[sp[:, 0] == p, 1]
            binom = np.array([math.comb(p, i) for i in range(p + 1)], dtype=np.float64)
            rows.append(to_cdf(smoothed(hist(left, p + 1), binom, 4.0 + p, floor=0.25)))
        tables.append(rows)
    return tables


def shell_offsets():
    offs, pos = [], 0
    for p in range(MAX_PULSES + 1):
        offs.append(pos)
        pos += p + 2
    return offs


# ----------------------------------------------------------------------------------- design ----
def design(corpus_make, cb2, cb3):
    cbs = {8000: [list(c) for c in cb2], 12000: [list(c) for c in cb3], 16000: [list(c) for c in cb3],
           24000: [list(c) for c in cb3]}
    train, held = run_sets([(corpus_make("train"), 4), (corpus_make("heldout"), 1)], cbs)
    for s in (train, held):
        quantise_gains(s)
    T = {}
    allf = lambda s: [r for rate in RATES for r in s[rate]]
    tr, ho = allf(train), allf(held)

    def pairs(s):
        out = []
        for rate in RATES:
            fr = s[rate]
            for a, b in zip(fr[:-1], fr[1:]):
                if b.frame == a.frame + 1:
                    out.append((a, b))
        return out
    tr_pairs, ho_pairs = pairs(train), pairs(held)

    # Internal rate, seed: uniform.
    T["SamplingRates_CDF"] = to_cdf([1, 1, 1, 1])
    report_cdf("SamplingRates_CDF", T["SamplingRates_CDF"], [])
    T["Seed_CDF"] = to_cdf([1, 1, 1, 1])
    report_cdf("Seed_CDF", T["Seed_CDF"], [r.frame & 3 for r in ho])

    # Type-offset: first frame of a packet, and conditioned on the previous frame.
    to = lambda r: 2 * r.type + r.otype
    h_to = hist([to(r) for r in tr], 4)
    T["type_offset_CDF"], T["type_offset_joint_CDF"] = type_offset_cdfs(
        h_to, [hist([to(b) for a, b in tr_pairs if to(a) == p], 4) for p in range(4)], h_to)
    report_cdf("type_offset_CDF", T["type_offset_CDF"], [to(r) for r in ho])
    ho_joint = np.zeros((4, 4))
    for a, b in ho_pairs:
        ho_joint[to(a), to(b)] += 1
    report_joint(T["type_offset_joint_CDF"], [np.mean([to(a) == p for a, _ in tr_pairs]) for p in range(4)], ho_joint)

    # Gains: independent index of subframe 0 per signal type, deltas of the others.
    gain = []
    for t in (0, 1):
        h = hist([r.gain_ix[0] for r in tr if r.type == t], N_LEVELS_QGAIN)
        kern = np.convolve(h, np.exp(-0.5 * (np.arange(-6, 7) / 2.0) ** 2), mode="same") + 1.0
        w = smoothed(h, kern, 0.05 * h.sum() + 8.0)
        w[0] += GAIN_FLOOR_SHARE * w.sum()  # digital silence: the gain floor quantises to index 0
        gain.append(to_cdf(w))
        report_cdf(f"gain_CDF[{'voiced' if t == 0 else 'unvoiced'}]", gain[t], [r.gain_ix[0] for r in ho if r.type == t])
    T["gain_CDF"] = gain
    nd = MAX_DELTA_GAIN - MIN_DELTA_GAIN + 1
    dsyms = lambda s: [v for r in s for v in r.gain_ix[1:]] + [r.gain_ix_cond[0] for r in s]
    T["delta_gain_CDF"] = delta_gain_cdf(hist(dsyms(tr), nd))
    report_cdf("delta_gain_CDF", T["delta_gain_CDF"], dsyms(ho))

    # Pitch lags per internal rate, contours, lag changes.
    names = {8000: "NB", 12000: "MB", 16000: "WB", 24000: "SWB"}
    for rate in RATES:
        khz = rate // 1000
        n = 16 * khz + 1
        h = hist([r.lag_ix for r in train[rate] if r.voiced], n)
        width = 0.04 * (2 * khz + np.arange(n))  # a lag's neighbours within about 4 %
        dens = np.zeros(n)
        for i in range(n):
            dens += h[i] * np.exp(-0.5 * ((np.arange(n) - i) / width[i]) ** 2) / width[i]
        dens = dens / max(dens.sum(), 1e-9) * h.sum()
        cdf = to_cdf(smoothed(0.5 * h + 0.5 * dens, floor=0.02 * max(h.sum(), 1) / n + 0.1))
        T[f"pitch_lag_{names[rate]}_CDF"] = cdf
        report_cdf(f"pitch_lag_{names[rate]}_CDF", cdf, [r.lag_ix for r in held[rate] if r.voiced])
    hc = hist([r.contour for r in train[8000] if r.voiced], len(cb2))
    T["pitch_contour_NB_CDF"] = to_cdf(smoothed(hc, floor=1.0))
    report_cdf("pitch_contour_NB_CDF", T["pitch_contour_NB_CDF"], [r.contour for r in held[8000] if r.voiced])
    cw = [r.contour for rate in RATES[1:] for r in train[rate] if r.voiced]
    prior = np.exp(-0.5 * ((np.arange(len(cb3)) - 17) / 6.0) ** 2)
    T["pitch_contour_CDF"] = to_cdf(smoothed(hist(cw, len(cb3)), prior, 20.0, floor=1.0))
    report_cdf("pitch_contour_CDF", T["pitch_contour_CDF"],
               [r.contour for rate in RATES[1:] for r in held[rate] if r.voiced])
    ndl = 2 * PITCH_DELTA_MAX + 1
    dl = lambda ps: [min(max(b.lag_ix - a.lag_ix, -PITCH_DELTA_MAX), PITCH_DELTA_MAX) + PITCH_DELTA_MAX
                     for a, b in ps if a.voiced and b.voiced]
    T["pitch_delta_CDF"] = to_cdf(smoothed(hist(dl(tr_pairs), ndl), floor=1.0))
    report_cdf("pitch_delta_CDF", T["pitch_delta_CDF"], dl(ho_pairs))

    # VAD flag, frame termination.
    T["vadflag_CDF"] = to_cdf(smoothed(hist([r.vad for r in tr], 2)))
    report_cdf("vadflag_CDF", T["vadflag_CDF"], [r.vad for r in ho])
    n_mean = sum((i + 1) * s for i, s in enumerate(PACKET_FRAMES_SHARE))
    last = 1.0 - sum(LBRR_SHARE.values())
    T["FrameTermination_CDF"] = to_cdf([last / n_mean, (n_mean - 1) / n_mean, LBRR_SHARE[2] / n_mean,
                                        LBRR_SHARE[3] / n_mean])
    report_cdf("FrameTermination_CDF", T["FrameTermination_CDF"], [])

    # Quantisation offsets: median zero-bin magnitude per class, from a quantiser without offset.
    rng = np.random.RandomState(5)
    zb = {(t, o): [] for t in (0, 1) for o in (0, 1)}
    for r in tr[::2]:
        q, rq = quantise(r, 0, rng)
        zb[(r.type, r.otype)].append(np.abs(rq[q == 0]))
    qoff = [[0, 0], [0, 0]]
    for (t, o), v in zb.items():
        v = np.concatenate(v) if v else np.array([0.25])
        # Offset type 0 (sparse or well predicted) keeps its zeros close to zero: lower quartile;
        # type 1 (noise-like) fills them to their typical magnitude: median.
        qoff[t][o] = int(round(np.percentile(v, 25.0 if o == 0 else 50.0) * 1024 / 2.0)) * 2
    if qoff[0][0] >= qoff[0][1] or qoff[1][0] >= qoff[1][1]:
        raise SystemExit(f"quantisation offsets not ordered by offset type: {qoff}")
    T["Quantization_Offsets_Q10"] = qoff
    REPORT_LINES.append(f"quantisation offsets (Q10, offset type 0/1): voiced {qoff[0][0]}/{qoff[0][1]}, "
                        f"unvoiced {qoff[1][0]}/{qoff[1][1]} (zero-bin magnitude quartile/median)")

    # Excitation: rate levels by rate-minimising clustering, then every pulse symbol's table.
    ex = excitation_symbols(train, qoff, 7)
    rows, rl = design_rate_levels(ex)
    rows_bits = np.array([bits_q6(c) for c in rows], dtype=np.float64)
    rl_bits = np.array([bits_q6(c) for c in rl], dtype=np.float64)

    def level_symbols(exs):
        """Rate level per frame and the symbols coded with the escape row, LSBs, splits, signs."""
        lev, sym9, lsb, splits, blocks = [], [], [], {0: [], 1: [], 2: [], 3: []}, []
        signs = np.zeros((36, 2))  # per sign table: negative, positive counts
        for (r, q, shifts, cur, mag) in exs:
            k = choose_level(r, shifts, cur, rows_bits, rl_bits)
            lev.append((r.type, k))
            for b in np.nonzero(shifts)[0]:
                sym9 += [MAX_PULSES + 1] * (int(shifts[b]) - 1) + [int(cur[b].sum())]
                for bit in range(int(shifts[b]) - 1, -1, -1):
                    lsb.extend(((mag[b] >> bit) & 1).tolist())
            blocks.append((k, np.where(shifts > 0, MAX_PULSES + 1, cur.sum(1))))
            sp = shell_splits(cur[cur.sum(1) > 0])
            for lv in range(4):
                splits[lv].append(sp[lv])
            key = 9 * (2 * r.type + r.otype) + k
            signs[key, 0] += np.count_nonzero(q < 0)
            signs[key, 1] += np.count_nonzero(q > 0)
        return lev, sym9, lsb, signs, splits, blocks
    lev, sym9, lsb, signs, splits, _ = level_symbols(ex)
    rows.append(to_cdf(smoothed(hist(sym9, MAX_PULSES + 2), np.ones(MAX_PULSES + 2), 20.0)))
    T["pulses_per_block_CDF"] = rows
    T["rate_levels_CDF"] = rl
    T["pulses_per_block_BITS_Q6"] = [bits_q6(c) for c in rows[:-1]]
    T["rate_levels_BITS_Q6"] = [bits_q6(c) for c in rl]
    shells = shell_tables(splits)
    T["shell"] = shells
    T["lsb_CDF"] = to_cdf(smoothed(hist(lsb, 2)))
    # Sign tables: a level without data shares the figures of its offset class.
    sc = []
    for key in range(36):
        neg, pos = signs[key]
        cls = signs[9 * (key // 9):9 * (key // 9) + 9].sum(0)
        p_neg = (neg + 8.0 * (cls[0] + 1) / (cls.sum() + 2)) / (neg + pos + 8.0)
        sc.append(min(max(int(round(p_neg * 65535)), 1), 65534))
    T["sign_CDF"] = sc

    # Report on the held-out set.
    ex_h = excitation_symbols(held, qoff, 8)
    lev_h, sym9_h, lsb_h, signs_h, splits_h, blocks_h = level_symbols(ex_h)
    for t in (0, 1):
        report_cdf(f"rate_levels_CDF[{'voiced' if t == 0 else 'unvoiced'}]", rl[t], [k for tt, k in lev_h if tt == t])
    tot_e, tot_a, n_b = 0.0, 0.0, 0
    for k in range(N_RATE_LEVELS - 1):
        syms = [int(v) for kk, sy in blocks_h if kk == k for v in sy]
        e_, a_ = design_report.cdf_figures(rows[k], syms)
        if syms:
            tot_e += e_ * len(syms)
            tot_a += a_ * len(syms)
            n_b += len(syms)
    design_report.add_cdf("pulses_per_block_CDF (levels 0-8)", tot_e / max(n_b, 1), tot_a / max(n_b, 1))
    report_cdf("pulses_per_block_CDF[9]", rows[-1], sym9_h)
    for lv in range(4):
        sp = np.concatenate(splits_h[lv]) if splits_h[lv] else np.zeros((0, 2), dtype=np.int64)
        sp = sp[sp[:, 0] > 0]
        lt, et = shell_len_tables(shells[lv])
        lens = lt[sp[:, 0], sp[:, 1]]
        ent = et[sp[:, 0]]
        design_report.add_cdf(f"shell_code_table{lv}", float(np.mean(ent)) if len(sp) else 0.0,
                              float(np.mean(lens)) if len(sp) else float("nan"))
    report_cdf("lsb_CDF", T["lsb_CDF"], lsb_h)
    s_len, s_ent, s_n = 0.0, 0.0, 0.0
    for key in range(36):
        neg, pos = signs_h[key]
        p = sc[key] / 65535.0
        h = -(p * math.log2(p) + (1 - p) * math.log2(1 - p))
        s_len += -neg * math.log2(p) - pos * math.log2(1 - p)
        s_ent += h * (neg + pos)
        s_n += neg + pos
    design_report.add_cdf("sign_CDF (36 pairs)", s_ent / max(s_n, 1), s_len / max(s_n, 1))

    # Target rates: bits the stand-in coder spends per active frame at each SNR.
    T["TargetRate"] = target_rates(T, ex, train)
    T["cb_sizes"] = (len(cb2), len(cb3))
    return T


def delta_gain_cdf(hd):
    """The gain change table of a histogram: a neighbour kernel keeps rare changes cheap."""
    kern = np.convolve(hd, np.exp(-0.5 * (np.arange(-4, 5) / 1.5) ** 2), mode="same") + 1.0
    return to_cdf(smoothed(hd, kern, 0.02 * hd.sum() + 8.0))


def type_offset_cdfs(h_first, h_rows, h_all):
    """The type-offset table of a packet's first frames and the rows after each previous value."""
    return to_cdf(smoothed(h_first)), [to_cdf(smoothed(h, h_all + 1, 8.0)) for h in h_rows]


def report_joint(joint, row_share, ho_counts):
    e = sum(design_report.cdf_figures(joint[p], [])[0] * row_share[p] for p in range(4))
    n = ho_counts.sum()
    ho_len = sum(ho_counts[a, b] * code_len(joint[a], b) for a in range(4) for b in range(4)) / n if n else float("nan")
    design_report.add_cdf("type_offset_joint_CDF (4 rows)", e, ho_len)


def second_pass(T, enc):
    """Retrains the tables whose symbols the whole encoder draws otherwise than the stand-in, from
    its symbol counts (design_encoder_symbols.py), with the first pass's smoothing; their report
    rows take the encoder's held-out symbols. The target-rate tables take the bit rates the whole
    encoder spends at each SNR step (enc["rates"]); the tool sets those SNRs itself, so neither its
    symbols nor its rates depend on the target-rate tables."""
    tr, ho = enc["train"], enc["heldout"]
    T["delta_gain_CDF"] = delta_gain_cdf(np.array(tr["delta_gain"], dtype=np.float64))
    joint_tr = np.array(tr["joint"], dtype=np.float64)
    h_all = np.array(tr["type_offset"], dtype=np.float64) + joint_tr.sum(0)
    T["type_offset_CDF"], T["type_offset_joint_CDF"] = type_offset_cdfs(
        np.array(tr["type_offset"], dtype=np.float64), list(joint_tr), h_all)
    names = ("type_offset_CDF", "type_offset_joint_CDF (4 rows)", "delta_gain_CDF")
    design_report.CDFS[:] = [row for row in design_report.CDFS if row[0] not in names]
    expand = lambda c: [s for s, k in enumerate(c) for _ in range(int(k))]
    report_cdf("type_offset_CDF", T["type_offset_CDF"], expand(ho["type_offset"]))
    report_joint(T["type_offset_joint_CDF"], list(joint_tr.sum(1) / max(joint_tr.sum(), 1)),
                 np.array(ho["joint"], dtype=np.float64))
    report_cdf("delta_gain_CDF", T["delta_gain_CDF"], expand(ho["delta_gain"]))
    REPORT_LINES.append("second pass on the encoder's own symbols: delta_gain_CDF, type_offset_CDF, "
                        "type_offset_joint_CDF")
    T["TargetRate"] = encoder_target_rates(enc["rates"])


def encoder_target_rates(measured):
    """Per internal rate: 0, the encoder's bit rate at SNR steps 1 ... 6 (rounded to 50 bit/s, each
    at least 500 above the one before), 100000."""
    tables = {}
    REPORT_LINES.append("target rates: the encoder's bit rate at SNR 15.5 .. 27 dB (20 ms packets, complexity 2)")
    for rate in RATES:
        t = [0]
        for k, v in enumerate(measured[rate]):
            t.append(min(max(int(round(v / 50.0)) * 50, t[-1] + 500), 95000 + 500 * k))
        t.append(100000)
        tables[rate] = t
        REPORT_LINES.append(f"  {rate // 1000:2d} kHz -> {t}")
    return tables


def code_len(cdf, s):
    return -math.log2((cdf[s + 1] - cdf[s]) / 65535.0)


def shell_len_tables(rows):
    """Code length of every (total, left part) of one shell table, and each row's entropy."""
    n = len(rows)
    lt = np.zeros((n, n))
    et = np.zeros(n)
    for p, c in enumerate(rows):
        w = np.diff(np.array(c, dtype=np.float64)) / 65535.0
        lt[p, :len(w)] = -np.log2(w)
        et[p] = -np.sum(w * np.log2(w)) if p > 0 else 0.0
    return lt, et


def frame_bits(T, r, q, shifts, cur, rows_bits, rl_bits, shell_lt):
    names = {8000: "NB", 12000: "MB", 16000: "WB", 24000: "SWB"}
    b = 2.0 + 2.0  # internal rate index and seed
    to = 2 * r.type + r.otype
    b += code_len(T["type_offset_CDF"], to)
    b += code_len(T["gain_CDF"][r.type], r.gain_ix[0]) + sum(code_len(T["delta_gain_CDF"], v) for v in r.gain_ix[1:])
    b += NLSF_BITS[r.order] + INTERP_BITS
    if r.voiced:
        b += code_len(T[f"pitch_lag_{names[r.rate]}_CDF"], r.lag_ix)
        b += code_len(T["pitch_contour_NB_CDF"] if r.rate == 8000 else T["pitch_contour_CDF"], r.contour)
        b += LTP_BITS_VOICED
    c = block_symbol_counts(shifts, cur)
    cost = rows_bits @ c + rl_bits[r.type]
    k = int(np.argmin(cost))
    b += cost[k] / 64.0
    sh = shifts[shifts > 0]
    if len(sh):
        esc = -math.log2((T["pulses_per_block_CDF"][-1][MAX_PULSES + 2] - T["pulses_per_block_CDF"][-1][MAX_PULSES + 1])
                         / 65535.0)
        row9 = np.diff(np.array(T["pulses_per_block_CDF"][-1], dtype=np.float64)) / 65535.0
        b += float(np.sum(sh - 1)) * esc + float(np.sum(-np.log2(row9[cur[shifts > 0].sum(1)])))
        b += SHELL * float(np.sum(sh))
    sp = shell_splits(cur[cur.sum(1) > 0])
    for lv in range(4):
        if len(sp[lv]):
            pp = sp[lv][:, 0]
            m = pp > 0
            b += float(np.sum(shell_lt[lv][pp[m], sp[lv][m, 1]]))
    p_neg = T["sign_CDF"][9 * to + k] / 65535.0
    b += -np.count_nonzero(q < 0) * math.log2(p_neg) - np.count_nonzero(q > 0) * math.log2(1 - p_neg)
    b += code_len(T["vadflag_CDF"], r.vad) + code_len(T["FrameTermination_CDF"], 0) + WRAP_UP_BITS
    return b


def target_rates(T, ex, train):
    rows_bits = np.array([bits_q6(c) for c in T["pulses_per_block_CDF"][:-1]], dtype=np.float64)
    rl_bits = np.array([bits_q6(c) for c in T["rate_levels_CDF"]], dtype=np.float64)
    shell_lt = [shell_len_tables(rows)[0] for rows in T["shell"]]
    per = {rate: {k: [] for k in range(1, 7)} for rate in RATES}
    for (r, q, shifts, cur, mag) in ex:
        if r.vad:
            per[r.rate][r.snr_ix].append(frame_bits(T, r, q, shifts, cur, rows_bits, rl_bits, shell_lt))
    measured = {rate: [50.0 * float(np.mean(per[rate][k])) for k in range(1, 7)] for rate in RATES}
    scale = ANCHOR_RATE_NB / measured[8000][2]
    tables = {}
    for rate in RATES:
        t = [0]
        for k, v in enumerate(measured[rate]):
            v = ANCHOR_RATE_NB if (rate == 8000 and k == 2) else int(round(v * scale / 50.0)) * 50
            t.append(min(max(v, t[-1] + 500), 95000 + 500 * k))
        t.append(100000)
        if any(b <= a for a, b in zip(t, t[1:])):
            raise SystemExit(f"target rates at {rate} Hz not increasing: {t}")
        tables[rate] = t
    REPORT_LINES.append("target rates: measured bit/s at SNR 15.5 .. 27 dB, scaled by %.3f onto 11000 bit/s "
                        "at 8 kHz" % scale)
    for rate in RATES:
        REPORT_LINES.append(f"  {rate // 1000:2d} kHz measured {[int(v) for v in measured[rate]]} -> {tables[rate]}")
    return tables


REPORT_LINES = []


# ---------------------------------------------------------------------------------- C output ----
def c_rows(values, per_line=12, indent="  "):
    return "\n".join(indent + ", ".join(str(v) for v in values[i:i + per_line]) + ","
                     for i in range(0, len(values), per_line))


def cdf_file(T, header):
    o = [header.rstrip("\n"),
         "// Entropy tables of the SILK bitstream and the encoder's rate tables, trained on speech or made",
         "// from a documented model (see design_cdfs.py).",
         '#include "silk/pyxo_skp_silk_tables.h"', ""]

    def arr(ctype, name, dims, values):
        o.append(f"const {ctype} {name}{dims} = {{")
        o.append(c_rows(values))
        o.append("};")

    def arr2(ctype, name, dims, rows):
        o.append(f"const {ctype} {name}{dims} = {{")
        for r in rows:
            o.append("  {" + ", ".join(str(v) for v in r) + "},")
        o.append("};")

    P = "PYXO_SKP_Silk_"
    o.append(f'static_assert(PITCH_EST_NB_CBKS_STAGE2_EXT == {T["cb_sizes"][0]} && '
             f'PITCH_EST_NB_CBKS_STAGE3_MAX == {T["cb_sizes"][1]}, "contour counts");')
    o.append(f'static_assert(PITCH_DELTA_MAX == {PITCH_DELTA_MAX} && MAX_PULSES == {MAX_PULSES} && '
             f'N_RATE_LEVELS == {N_RATE_LEVELS}, "table sizes");')
    arr("SKP_int", P + "SamplingRates_table", "[4]", [8, 12, 16, 24])
    arr("SKP_uint16", P + "SamplingRates_CDF", "[5]", T["SamplingRates_CDF"])
    o.append(f"const SKP_int {P}SamplingRates_offset = {median_ix(T['SamplingRates_CDF'])};")
    arr("SKP_uint16", P + "type_offset_CDF", "[5]", T["type_offset_CDF"])
    o.append(f"const SKP_int {P}type_offset_CDF_offset = {median_ix(T['type_offset_CDF'])};")
    arr2("SKP_uint16", P + "type_offset_joint_CDF", "[4][5]", T["type_offset_joint_CDF"])
    arr2("SKP_uint16", P + "gain_CDF", "[2][N_LEVELS_QGAIN + 1]", T["gain_CDF"])
    o.append(f"const SKP_int {P}gain_CDF_offset = {median_ix(T['gain_CDF'][1])};")
    arr("SKP_uint16", P + "delta_gain_CDF", "[MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT + 2]", T["delta_gain_CDF"])
    o.append(f"const SKP_int {P}delta_gain_CDF_offset = {median_ix(T['delta_gain_CDF'])};")
    for nm, dim in (("NB", "PITCH_LAG_NB_SYMBOLS"), ("MB", "PITCH_LAG_MB_SYMBOLS"), ("WB", "PITCH_LAG_WB_SYMBOLS"),
                    ("SWB", "PITCH_LAG_SWB_SYMBOLS")):
        c = T[f"pitch_lag_{nm}_CDF"]
        arr("SKP_uint16", f"{P}pitch_lag_{nm}_CDF", f"[{dim} + 1]", c)
        o.append(f"const SKP_int {P}pitch_lag_{nm}_CDF_offset = {median_ix(c)};")
    arr("SKP_uint16", P + "pitch_contour_CDF", "[PITCH_EST_NB_CBKS_STAGE3_MAX + 1]", T["pitch_contour_CDF"])
    o.append(f"const SKP_int {P}pitch_contour_CDF_offset = {median_ix(T['pitch_contour_CDF'])};")
    arr("SKP_uint16", P + "pitch_contour_NB_CDF", "[PITCH_EST_NB_CBKS_STAGE2_EXT + 1]", T["pitch_contour_NB_CDF"])
    o.append(f"const SKP_int {P}pitch_contour_NB_CDF_offset = {median_ix(T['pitch_contour_NB_CDF'])};")
    arr("SKP_uint16", P + "pitch_delta_CDF", "[2 * PITCH_DELTA_MAX + 2]", T["pitch_delta_CDF"])
    o.append(f"const SKP_int {P}pitch_delta_CDF_offset = {median_ix(T['pitch_delta_CDF'])};")
    arr("SKP_uint16", P + "Seed_CDF", "[5]", T["Seed_CDF"])
    o.append(f"const SKP_int {P}Seed_offset = {median_ix(T['Seed_CDF'])};")
    arr("SKP_int", P + "max_pulses_table", "[4]", list(MAX_PULSES_TABLE))
    arr2("SKP_uint16", P + "pulses_per_block_CDF", "[N_RATE_LEVELS][MAX_PULSES + 3]", T["pulses_per_block_CDF"])
    o.append(f"const SKP_int {P}pulses_per_block_CDF_offset = {median_ix(T['pulses_per_block_CDF'][4])};")
    arr2("SKP_int16", P + "pulses_per_block_BITS_Q6", "[N_RATE_LEVELS - 1][MAX_PULSES + 2]",
         T["pulses_per_block_BITS_Q6"])
    arr2("SKP_uint16", P + "rate_levels_CDF", "[2][N_RATE_LEVELS]", T["rate_levels_CDF"])
    o.append(f"const SKP_int {P}rate_levels_CDF_offset = {median_ix(T['rate_levels_CDF'][0])};")
    arr2("SKP_int16", P + "rate_levels_BITS_Q6", "[2][N_RATE_LEVELS - 1]", T["rate_levels_BITS_Q6"])
    dims = ("SHELL_CODE_TABLE0_SIZE", "SHELL_CODE_TABLE1_SIZE", "SHELL_CODE_TABLE2_SIZE", "SHELL_CODE_TABLE3_SIZE")
    for d, n in zip(dims, shell_sizes()):
        o.append(f'static_assert({d} == {n}, "shell table size");')
    for lv in range(4):
        flat = [v for row in T["shell"][lv] for v in row]
        arr("SKP_uint16", f"{P}shell_code_table{lv}", f"[{dims[lv]}]", flat)
    arr("SKP_uint16", P + "shell_code_table_offsets", "[MAX_PULSES + 1]", shell_offsets())
    arr("SKP_uint16", P + "lsb_CDF", "[3]", T["lsb_CDF"])
    arr("SKP_uint16", P + "sign_CDF", "[36]", T["sign_CDF"])
    arr("SKP_uint16", P + "vadflag_CDF", "[3]", T["vadflag_CDF"])
    o.append(f"const SKP_int {P}vadflag_offset = {median_ix(T['vadflag_CDF'])};")
    arr("SKP_uint16", P + "FrameTermination_CDF", "[5]", T["FrameTermination_CDF"])
    o.append(f"const SKP_int {P}FrameTermination_offset = {median_ix(T['FrameTermination_CDF'])};")
    arr2("SKP_int16", P + "Quantization_Offsets_Q10", "[2][2]", T["Quantization_Offsets_Q10"])
    for rate, nm in zip(RATES, ("NB", "MB", "WB", "SWB")):
        arr("SKP_int32", f"PYXO_TargetRate_table_{nm}", "[TARGET_RATE_TAB_SZ]", T["TargetRate"][rate])
    arr("SKP_int16", "PYXO_SNR_table_Q1", "[TARGET_RATE_TAB_SZ]", list(SNR_TABLE_Q1))
    return "\n".join(o) + "\n"


def shell_sizes():
    offs = shell_offsets() + [shell_offsets()[-1] + MAX_PULSES + 2]
    return [offs[m + 1] for m in MAX_PULSES_TABLE]


def make_file(corpus_make, cb2, cb3, header, encoder_counts):
    """The generated C++ file and the report lines; encoder_counts are the whole encoder's symbol
    counts of the second pass. The design takes a minute or two, so its result is kept beside the
    corpus under a hash of everything it depends on (this script, the report helper, the contour
    tables, the corpus sets and the encoder's counts): a changed input always designs afresh."""
    folders = [corpus_make("train"), corpus_make("heldout")]
    here = os.path.dirname(os.path.abspath(__file__))
    h = hashlib.sha256()
    for name in ("design_cdfs.py", "design_report.py"):
        with open(os.path.join(here, name), "rb") as f:
            h.update(f.read())
    h.update(json.dumps([[list(map(int, c)) for c in cb2], [list(map(int, c)) for c in cb3],
                         [os.path.basename(f) for f in folders], np.__version__, encoder_counts]).encode())
    cache = os.path.join(os.path.dirname(folders[0]), f"cdf-design-{h.hexdigest()[:16]}.json")
    try:
        with open(cache) as f:
            saved = json.load(f)
        for row in saved["cdfs"]:
            design_report.add_cdf(*row)
        return saved["text"], saved["lines"]
    except (OSError, ValueError, KeyError):
        pass
    n = len(design_report.CDFS)
    T = design(lambda name: folders[0] if name == "train" else folders[1], cb2, cb3)
    second_pass(T, encoder_counts)
    text, lines = cdf_file(T, header), list(REPORT_LINES)
    tmp = f"{cache}.{os.getpid()}"
    with open(tmp, "w") as f:
        json.dump({"text": text, "lines": lines, "cdfs": design_report.CDFS[n:]}, f)
    os.replace(tmp, cache)
    return text, lines
