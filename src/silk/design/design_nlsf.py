"""NLSF codebooks of the SILK codec, trained on the corpus (design_codec_tables.py writes them).

Multi-stage codebooks of normalised line spectral frequencies (Q15, 32768 = pi) for order 10
(8 kHz) and 16 (12, 16, 24 kHz), one for voiced (CB0) and one for unvoiced frames (CB1), and the
CDF of the first half's interpolation factor.

Training vectors: 20 ms frames of the training set above -55 dBFS, Burg's method over the four
subframes (each with its order preceding samples, white-noise fraction 2.5e-5, chirp 0.99995) as
the encoder's analysis runs it, converted to NLSFs; where the interpolation search (below, against
the previous frame's unquantised NLSFs) picks a factor, the second half's NLSFs with the weights
the quantiser then uses. A normalised autocorrelation above 0.6 between 2.5 and 18 ms marks a frame
voiced. The diphone voices' speech is itself LPC-synthesised; leaving it out of training makes the
held-out distortion worse for every voice, so it stays in.

Training: each stage starts by LBG (binary splitting, Lloyd iterations) on the residual of the
stages before, with the Laroia weights of the quantiser; then the stages are re-optimised jointly:
the training vectors are encoded by the quantiser's own search (survivors, weighted error plus the
rate weight of typical speech times the stage rates), every stage's vectors become the weighted
centroids of what the other stages leave, and the rates follow the index counts. Rates (Q5) and the
stage CDFs (16 bit) come from the final encoding's index counts with one count added to every
index. The minimum spacings are three quarters of the 0.5th percentile of the training vectors'
spacings, at least 1/400 of pi.

Every quantity the search compares is an integer well inside float64's exact range, so the
decisions, and with them the tables, do not depend on the order in which BLAS sums.

Interpolation factor: the first half's factor the LPC analysis picks (least first-half residual
energy of the interpolation between the previous frame's quantised NLSFs and the second half's,
against the full frame's filter), counted over the training frames at every rate.

The analysis of each set is cached in the set's folder under a hash of the analysis code, and the
trained tables in the corpus folder under a hash of this file and of both sets' recipes, so a re-run
(--check) trains only after a change.
"""
import hashlib
import inspect
import os
import pickle
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
# Vectors per stage, by (order, codebook). Voiced order-16 frames take one stage more: it lowers their
# held-out distortion by about 0.07 dB for two bits, where the unvoiced ones gain nothing from it.
STAGES = {(10, 0): (256, 64, 32, 16, 16, 8), (10, 1): (256, 64, 32, 16, 16, 8),
          (16, 0): (256, 128, 64, 32, 16, 16, 8, 8, 8), (16, 1): (256, 128, 64, 32, 16, 16, 8, 8)}
RATES = {10: (8000,), 16: (12000, 16000, 24000)}
HELD_OUT_RATE = {10: 8000, 16: 16000}
FLOOR_DBFS = -55.0
SURVIVORS = 16            # the search of complexity 2
TRAIN_SURVIVORS = 4       # joint re-optimisation passes and the final index counts
JOINT_PASSES = 6
ACTIVITY_Q8 = 205         # speech activity 0.8, typical of speech frames
INTERP_SURVIVORS = 4      # the previous frames' quantisation when counting interpolation factors
WORKERS = 4
MAX_COST = 2147483647.0


def mu_q15(voiced, a=ACTIVITY_Q8):
    if voiced:
        return max(66 + ((a * 57148) >> 16) - a, 1)
    return max(164 + ((a * 31982) >> 16) - a, 1)


# ---------------------------------------------------------------- analysis ----
def burg(segs, order):
    """Burg over stacked segments (F, S, n) that share their reflection coefficients; returns
    the prediction polynomials (F, order + 1) with the chirp applied."""
    f = segs.astype(np.float64).copy()
    b = f.copy()
    F = f.shape[0]
    c0 = np.sum(f * f, axis=(1, 2))
    a = np.zeros((F, order + 1))
    a[:, 0] = 1.0
    for m in range(1, order + 1):
        fm, bm = f[:, :, m:], b[:, :, m - 1:-1]
        num = np.sum(fm * bm, axis=(1, 2))
        den = np.sum(fm * fm + bm * bm, axis=(1, 2)) + 2 * 2.5e-5 * c0
        k = np.where(den > 0, -2.0 * num / np.maximum(den, 1e-300), 0.0)
        a[:, 1:m + 1] = a[:, 1:m + 1] + k[:, None] * a[:, m - 1::-1][:, :m]
        fn = fm + k[:, None, None] * bm
        bn = bm + k[:, None, None] * fm
        f[:, :, m:] = fn
        b[:, :, m:] = bn
    return a * (65533.0 / 65536.0) ** np.arange(order + 1)


def lpc_to_nlsf(a):
    """NLSFs (F, p), Q15 unrounded, of prediction polynomials (F, p + 1), and whether each has
    all its roots on the unit circle apart (a filter without them is left out)."""
    F, n = a.shape[0], a.shape[1]
    p = n - 1
    ext = np.concatenate([a, np.zeros((F, 1))], axis=1)
    halves = []
    ok = np.ones(F, bool)
    for poly in (ext + ext[:, ::-1], ext - ext[:, ::-1]):
        comp = np.zeros((F, n, n))
        comp[:, 1:, :-1] = np.eye(n - 1)
        comp[:, 0, :] = -poly[:, 1:] / poly[:, :1]
        ang = np.angle(np.linalg.eigvals(comp))
        inside = (ang > 1e-6) & (ang < np.pi - 1e-6)
        ok &= np.sum(inside, axis=1) == p // 2
        halves.append(np.sort(np.where(inside, ang, np.inf), axis=1)[:, :p // 2])
    w = np.sort(np.concatenate(halves, axis=1), axis=1)
    return np.where(ok[:, None], w, 0.0) / np.pi * 32768.0, ok


def nlsf_to_lpc(n):
    """Prediction polynomials (F, D + 1) of NLSF sets (F, D), Q15."""
    n = np.sort(np.asarray(n, dtype=np.float64), axis=1)
    F, D = n.shape
    c = np.cos(n / 32768.0 * np.pi)
    out = []
    for start, edge in ((0, 1.0), (1, -1.0)):
        poly = np.zeros((F, D + 2))
        poly[:, 0] = 1.0
        poly[:, 1] = edge
        length = 2
        for k in range(start, D, 2):
            new = poly.copy()
            new[:, 1:length + 1] -= 2 * c[:, k:k + 1] * poly[:, :length]
            new[:, 2:length + 2] += poly[:, :length]
            poly = new
            length += 2
        out.append(poly)
    return ((out[0] + out[1]) / 2)[:, :D + 1]


def spectral_distortion(ref, q):
    """RMS difference (dB) of the log spectra of two NLSF sets' filters over 0 .. fs/2, per frame."""
    D = ref.shape[1]
    grid = np.exp(-1j * np.outer(np.linspace(0, np.pi, 256), np.arange(D + 1)))
    ha = np.abs(nlsf_to_lpc(ref) @ grid.T)
    hb = np.abs(nlsf_to_lpc(q) @ grid.T)
    return np.sqrt(np.mean((20 * np.log10(ha / hb)) ** 2, axis=1))


def laroia(v):
    """The quantiser's Laroia weights (Q6) of integer NLSF sets (F, D)."""
    v = np.asarray(v, dtype=np.int64)
    d = np.diff(np.concatenate([np.zeros((len(v), 1), np.int64), v, np.full((len(v), 1), 32768, np.int64)],
                               axis=1), axis=1)
    inv = (1 << 21) // np.maximum(d, 3)
    return np.minimum(inv[:, :-1] + inv[:, 1:], 32767).astype(np.float64)


def analyse(x, rate, order):
    """Per frame of one rate: NLSFs (full frame), voicing, and what the interpolation search needs."""
    L, sub = rate // 50, rate // 200
    lo, hi = int(2.5 * rate / 1000), 18 * rate // 1000
    floor = (32768.0 * 10 ** (FLOOR_DBFS / 20)) ** 2
    starts = np.arange(max(1, (hi + L - 1) // L), len(x) // L - 1)
    energy = np.array([np.mean(x[f * L:f * L + L] ** 2) for f in starts])
    starts = starts[energy >= floor]
    # Four subframes, each with its order samples of history.
    idx = starts[:, None, None] * L + (np.arange(4) * sub)[None, :, None] + np.arange(-order, sub)[None, None, :]
    segs = x[idx]
    a_full = burg(segs, order)
    a_half = burg(segs[:, 2:], order)
    nlsf, ok_full = lpc_to_nlsf(a_full)
    nlsf_half, ok_half = lpc_to_nlsf(a_half)
    keep = np.nonzero(ok_full & ok_half)[0]
    nlsf, nlsf_half = nlsf[keep], nlsf_half[keep]
    starts, segs, a_full, a_half = starts[keep], segs[keep], a_full[keep], a_half[keep]
    voiced = np.zeros(len(starts), bool)
    for j, f in enumerate(starts):
        cur = x[f * L:f * L + L]
        past = np.lib.stride_tricks.sliding_window_view(x[f * L - hi:f * L - lo + L], L)
        den = np.sqrt(np.dot(cur, cur) * np.einsum("ij,ij->i", past, past))
        voiced[j] = np.max(past @ cur / np.maximum(den, 1e-9)) > 0.6
    # Covariances of the residual filters over each half (two subframes each).
    def cov(halves):
        c = np.zeros((len(starts), order + 1, order + 1))
        for s in halves:
            seg = segs[:, s]
            win = np.lib.stride_tricks.sliding_window_view(seg, order + 1, axis=1)[:, :, ::-1]
            c += np.einsum("fni,fnj->fij", win, win)
        return c.astype(np.float32)
    return {
        "frame": starts, "nlsf": np.round(nlsf).astype(np.int64),
        "nlsf_half": np.round(nlsf_half).astype(np.int64), "voiced": voiced,
        "a_full": a_full, "a_half": a_half, "c1": cov((0, 1)), "c2": cov((2, 3)),
    }


def analyse_job(job):
    folder, rate, order = job
    sys.path.insert(0, HERE)
    import silk_corpus
    return analyse(silk_corpus.load(folder, rate).astype(np.float64), rate, order)


def corpus_inputs(cache_dir, pool):
    """Analysis of both sets for both orders: {(order, set): {rate: frames}}, cached per set."""
    sys.path.insert(0, HERE)
    import silk_corpus
    out, jobs = {}, []
    for name in ("train", "heldout"):
        folder = silk_corpus.make(cache_dir, name)
        for order in (10, 16):
            path = os.path.join(folder, f"nlsf_inputs_{order}_{inputs_hash()}.pkl")
            if os.path.exists(path):
                with open(path, "rb") as f:
                    out[order, name] = pickle.load(f)
            else:
                rates = RATES[order] if name == "train" else (HELD_OUT_RATE[order],)
                jobs += [(order, name, path, (folder, rate, order)) for rate in rates]
    results = pool.map(analyse_job, [j[3] for j in jobs], chunksize=1)
    for path in sorted({j[2] for j in jobs}):
        got = {j[3][1]: r for j, r in zip(jobs, results) if j[2] == path}
        order, name = next((j[0], j[1]) for j in jobs if j[2] == path)
        tmp = path + f".{os.getpid()}"
        with open(tmp, "wb") as f:
            pickle.dump(got, f)
        os.replace(tmp, path)
        drop_stale(os.path.dirname(path), f"nlsf_inputs_{order}_", path)
        out[order, name] = got
    return out


def drop_stale(folder, prefix, keep):
    """Removes the caches an earlier version of this script left."""
    for entry in os.listdir(folder):
        full = os.path.join(folder, entry)
        if entry.startswith(prefix) and entry.endswith(".pkl") and full != keep:
            os.remove(full)


def inputs_hash():
    """Names the analysis: its code and settings, not the training's."""
    text = "".join(inspect.getsource(f) for f in (burg, lpc_to_nlsf, analyse))
    text += repr((RATES, HELD_OUT_RATE, FLOOR_DBFS))
    return hashlib.sha256(text.encode("utf-8")).hexdigest()[:12]


def source_hash():
    with open(os.path.abspath(__file__), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:12]


# ---------------------------------------------------------------- search ----
def search(data, w, stages, rates, mu, survivors, prune=True, chunk=2048):
    """The quantiser's survivor search over all rows of data (N, D): costs are the Laroia-weighted
    squared error (Q20, as the fixed-point search truncates it) plus mu times the accumulated rate.
    Returns the stage indices of the cheapest path (N, S) and its cost."""
    N, D = data.shape
    S = len(stages)
    out_idx = np.zeros((N, S), np.int64)
    out_cost = np.zeros(N)
    cbs = [np.asarray(c, np.float64) for c in stages]
    cb2 = [c * c for c in cbs]
    for lo in range(0, N, chunk):
        x = data[lo:lo + chunk].astype(np.float64)
        ww = w[lo:lo + chunk]
        n = len(x)
        res = x[:, None, :]                       # (n, P, D)
        racc = np.zeros((n, 1))
        valid = np.ones((n, 1), bool)
        paths = np.zeros((n, 1, 0), np.int64)
        for s in range(S):
            cb, r = cbs[s], np.asarray(rates[s], np.float64)
            K = len(cb)
            P = res.shape[1]
            wr = ww[:, None, :] * res
            e = np.sum(wr * res, axis=2)[:, :, None] - 2 * (wr @ cb.T) + (ww @ cb2[s].T)[:, None, :]
            cost = np.minimum(np.floor(e / 65536.0), MAX_COST) + mu * (racc[:, :, None] + r[None, None, :])
            cost = np.minimum(cost, MAX_COST)
            cost = np.where(valid[:, :, None], cost, np.inf).reshape(n, P * K)
            M = min(survivors, P * K)
            if M < P * K:
                part = np.argpartition(cost, M - 1, axis=1)[:, :M]
            else:
                part = np.broadcast_to(np.arange(P * K), (n, P * K)).copy()
            pc = np.take_along_axis(cost, part, axis=1)
            # Ties keep the earlier candidate, as the insertion sort does.
            order_ = np.lexsort((part, pc), axis=1)
            part = np.take_along_axis(part, order_, axis=1)
            pc = np.take_along_axis(pc, order_, axis=1)
            valid = np.isfinite(pc)
            if prune:
                best = pc[:, :1]
                limit = best + np.floor(survivors * best * 6554 / 65536.0)
                keep = np.arange(M)[None, :] < max(survivors >> 1, 1)
                valid &= (pc <= limit) | keep | (best >= 134217727)
            parent, vec = part // K, part % K
            res = np.take_along_axis(res, parent[:, :, None], axis=1) - cb[vec]
            racc = np.take_along_axis(racc, parent, axis=1) + r[vec]
            paths = np.concatenate([np.take_along_axis(paths, parent[:, :, None], axis=1), vec[:, :, None]], axis=2)
        out_idx[lo:lo + n] = paths[:, 0, :]
        out_cost[lo:lo + n] = pc[:, 0]
    return out_idx, out_cost


def decode(stages, idx):
    return sum(np.asarray(stages[s], np.int64)[idx[:, s]] for s in range(len(stages)))


def stabilize(v, dmin):
    """Minimum spacings, as the decoder restores them (a simple projection: sort, then push)."""
    v = np.sort(np.asarray(v, np.int64), axis=1).copy()
    D = v.shape[1]
    for _ in range(3):
        v[:, 0] = np.maximum(v[:, 0], dmin[0])
        for i in range(1, D):
            v[:, i] = np.maximum(v[:, i], v[:, i - 1] + dmin[i])
        v[:, D - 1] = np.minimum(v[:, D - 1], 32768 - dmin[D])
        for i in range(D - 2, -1, -1):
            v[:, i] = np.minimum(v[:, i], v[:, i + 1] - dmin[i + 1])
    return v


# ---------------------------------------------------------------- training ----
def nearest(data, w, cb):
    cb = np.asarray(cb, np.float64)
    best = np.zeros(len(data), np.int64)
    for lo in range(0, len(data), 8192):
        x, ww = data[lo:lo + 8192], w[lo:lo + 8192]
        e = -2 * ((ww * x) @ cb.T) + ww @ (cb * cb).T
        best[lo:lo + 8192] = np.argmin(e, axis=1)
    return best


def centroids(target, w, idx, cb):
    K, D = cb.shape
    num = np.stack([np.bincount(idx, weights=w[:, d] * target[:, d], minlength=K) for d in range(D)], axis=1)
    den = np.stack([np.bincount(idx, weights=w[:, d], minlength=K) for d in range(D)], axis=1)
    new = cb.copy()
    filled = den[:, 0] > 0
    new[filled] = np.round(num[filled] / den[filled])
    return new, np.bincount(idx, minlength=K)


def reseed(cb, counts, data_std):
    """Moves empty cells next to the most used ones, so that they split them."""
    cb = cb.copy()
    order_ = np.argsort(-counts, kind="stable")
    j = 0
    for k in np.nonzero(counts == 0)[0]:
        cb[k] = cb[order_[j]] + np.round(0.05 * data_std + 1)
        j += 1
    return cb


def lbg(data, w, size):
    std = np.std(data, axis=0)
    cb = np.round(np.sum(data * w, axis=0) / np.sum(w, axis=0))[None, :]
    while len(cb) < size:
        spread = np.round(std * 0.02 + 1.0)
        cb = np.concatenate([cb - spread, cb + spread])
        for _ in range(8 if len(cb) >= size else 4):
            idx = nearest(data, w, cb)
            cb, counts = centroids(data, w, idx, cb)
            cb = reseed(cb, counts, std)
    return cb


def rates_of(counts):
    p = (counts + 1.0) / np.sum(counts + 1.0)
    return np.round(-np.log2(p) * 32)


def train(data, w, sizes, mu):
    data = data.astype(np.float64)
    res = data.copy()
    stages = []
    for size in sizes:
        cb = lbg(res, w, size)
        stages.append(cb)
        res = res - cb[nearest(res, w, cb)]
    rates = [np.full(len(cb), np.round(np.log2(len(cb)) * 32)) for cb in stages]
    for _ in range(JOINT_PASSES):
        idx, _ = search(data, w, stages, rates, mu, TRAIN_SURVIVORS)
        for s in range(len(stages)):
            rest = decode(stages, idx) - np.asarray(stages[s], np.int64)[idx[:, s]]
            target = data - rest
            cb, counts = centroids(target, w, idx[:, s], stages[s])
            stages[s] = reseed(cb, counts, np.std(target, axis=0))
            rates[s] = rates_of(counts)
    idx, _ = search(data, w, stages, rates, mu, TRAIN_SURVIVORS)
    counts = [np.bincount(idx[:, s], minlength=len(stages[s])) for s in range(len(stages))]
    return [np.asarray(c, np.int64) for c in stages], counts


def stage_cdf(counts):
    p = (counts + 1.0) / np.sum(counts + 1.0)
    n = len(p)
    cdf = np.round(np.concatenate([[0.0], np.cumsum(p)]) * 65535).astype(int)
    cdf[-1] = 65535
    for i in range(1, n + 1):  # every symbol keeps a non-empty interval
        cdf[i] = max(cdf[i], cdf[i - 1] + 1)
    for i in range(n - 1, 0, -1):
        cdf[i] = min(cdf[i], cdf[i + 1] - 1)
    rates = [int(round(-np.log2(v) * 32)) for v in np.diff(cdf) / 65535.0]
    middle = int(np.searchsorted(np.cumsum(p), 0.5))
    return [int(v) for v in cdf], rates, middle


def evaluate(stages, rates, dmin, vecs, w, mu):
    idx, _ = search(vecs, w, stages, rates, mu, SURVIVORS)
    q = stabilize(decode(stages, idx), dmin)
    sd = spectral_distortion(vecs, q)
    bits = np.sum([np.asarray(rates[s])[idx[:, s]] for s in range(len(stages))], axis=0) / 32.0
    return float(np.mean(sd)), float(np.mean(sd > 4.0) * 100), float(np.mean(bits)), q


# ---------------------------------------------------------------- interpolation ----
def interpolation_factors(inp, quantise):
    """Factors (0..4) the LPC analysis picks on consecutive frames of one rate."""
    start, _ = interpolation_choice(inp, lambda v: v)
    factor, consecutive = interpolation_choice(inp, quantise, start, 1)
    return factor[consecutive]


def encoder_view(inp):
    """The NLSFs the quantiser gets per frame and their weights: with interpolation the second
    half's NLSFs, weighted by half their Laroia weights plus those of the interpolated first half
    times the squared factor. The factors are those picked against the previous frame's unquantised
    NLSFs (the codebooks do not exist yet)."""
    factor, _ = interpolation_choice(inp, lambda v: v)
    chosen = np.where((factor < 4)[:, None], inp["nlsf_half"], inp["nlsf"])
    prev = np.roll(chosen, 1, axis=0)
    w = laroia(chosen)
    for k in range(4):
        m = factor == k
        if np.any(m):
            w0 = laroia(prev[m] + (((chosen[m] - prev[m]) * k) >> 2))
            w[m] = np.floor(w[m] / 2) + np.floor(w0 * ((k * k) << 11) / 65536.0)
    return chosen, w


def interpolation_choice(inp, quantise, factor=None, passes=2):
    frame, nlsf, half = inp["frame"], inp["nlsf"], inp["nlsf_half"]
    consecutive = np.concatenate([[False], frame[1:] == frame[:-1] + 1])
    e_full = np.einsum("fi,fij,fj->f", inp["a_full"], inp["c1"] + inp["c2"], inp["a_full"])
    e_half2 = np.einsum("fi,fij,fj->f", inp["a_half"], inp["c2"], inp["a_half"])
    best_e = e_full - e_half2
    factor = np.full(len(frame), 4) if factor is None else factor
    # The previous frame's quantised NLSFs: of its full-frame set or, when it interpolated, of its
    # second half's; two passes settle which (one from the factors picked without quantisation).
    for _ in range(passes):
        chosen = np.where((factor < 4)[:, None], half, nlsf)
        prev_q = np.roll(quantise(chosen), 1, axis=0)
        new_factor = np.full(len(frame), 4)
        best = best_e.copy()
        for k in (3, 2, 1, 0):
            cand = prev_q + (((half - prev_q) * k) >> 2)
            a = nlsf_to_lpc(cand)
            e = np.einsum("fi,fij,fj->f", a, inp["c1"], a)
            better = (e < best) & consecutive
            new_factor[better] = k
            best[better] = e[better]
        factor = new_factor
    return factor, consecutive


# ---------------------------------------------------------------- the tables ----
def train_job(job):
    name, order, cbi, data, w, held, held_w, mu = job
    stages, counts = train(data, w, STAGES[order, cbi], mu)
    cdfs, rates, middles = [], [], []
    for c in counts:
        cdf, r, m = stage_cdf(c.astype(np.float64))
        cdfs.append(cdf)
        rates.append(r)
        middles.append(m)
    spacing = np.diff(np.hstack([np.zeros((len(data), 1)), data, np.full((len(data), 1), 32768.0)]), axis=1)
    dmin = [int(v) for v in np.maximum(np.round(0.75 * np.percentile(spacing, 0.5, axis=0)), 82)]
    sd_t, out_t, bits_t, _ = evaluate(stages, rates, dmin, data[::16], w[::16], mu)
    sd_h, out_h, bits_h, _ = evaluate(stages, rates, dmin, held, held_w, mu)
    line = (f"{name:16s} stages {STAGES[order, cbi]}, {len(data)} training vectors, {SURVIVORS} survivors: "
            f"SD {sd_t:.2f} dB ({out_t:.1f} % > 4 dB, {bits_t:.1f} bits) training, "
            f"{sd_h:.2f} dB ({out_h:.1f} % > 4 dB, {bits_h:.1f} bits) held-out at {8 if order == 10 else 16} kHz")
    return (stages, cdfs, rates, middles, dmin), line


def interp_job(job):
    inp, books = job

    def quantise(v):
        out = np.zeros_like(v)
        for cbi in (0, 1):
            st, r, dm, mu = books[cbi]
            m = inp["voiced"] == (cbi == 0)
            if np.any(m):
                idx, _ = search(v[m], laroia(v[m]), st, r, mu, INTERP_SURVIVORS)
                out[m] = stabilize(decode(st, idx), dm)
        return out
    return interpolation_factors(inp, quantise)


def book_jobs(inputs):
    jobs = []
    for order in (16, 10):
        train_in, held_in = inputs[order, "train"], inputs[order, "heldout"]
        views = [encoder_view(train_in[r]) for r in RATES[order]]
        vecs = np.concatenate([v[0] for v in views])
        w = np.concatenate([v[1] for v in views])
        voiced = np.concatenate([train_in[r]["voiced"] for r in RATES[order]])
        held = held_in[HELD_OUT_RATE[order]]
        hv, hw = encoder_view(held)
        for cbi, sel, hsel in ((0, voiced, held["voiced"]), (1, ~voiced, ~held["voiced"])):
            jobs.append((f"NLSF_CB{cbi}_{order}", order, cbi, vecs[sel], w[sel], hv[hsel], hw[hsel], mu_q15(cbi == 0)))
    return jobs


def design(cache_dir, report):
    import multiprocessing
    sys.path.insert(0, HERE)
    import silk_corpus
    path = os.path.join(cache_dir, f"nlsf_tables_{source_hash()}_{silk_corpus.key('train')}_"
                                   f"{silk_corpus.key('heldout')}.pkl")
    if os.path.exists(path):
        with open(path, "rb") as f:
            tables, lines = pickle.load(f)
        report += lines
        return tables
    # Processes of one thread each; the test that runs this design reserves their processors.
    with multiprocessing.get_context("fork").Pool(WORKERS) as pool:
        inputs = corpus_inputs(cache_dir, pool)
        jobs = book_jobs(inputs)
        trained = pool.map(train_job, jobs, chunksize=1)
        tables = {"codebooks": {}}
        lines = []
        for job, (book, line) in sorted(zip(jobs, trained), key=lambda t: (t[0][1], t[0][2])):
            tables["codebooks"][job[0]] = book
            lines.append(line)
        ijobs = []
        for order in (16, 10):
            books = {}
            for cbi in (0, 1):
                stages, _, rates, _, dmin = tables["codebooks"][f"NLSF_CB{cbi}_{order}"]
                books[cbi] = (stages, rates, dmin, mu_q15(cbi == 0))
            ijobs += [(inputs[order, "train"][rate], books) for rate in RATES[order]]
        factors = pool.map(interp_job, ijobs, chunksize=1)
    counts = np.bincount(np.concatenate(factors), minlength=5).astype(np.float64)
    cdf, _, _ = stage_cdf(counts)
    p = np.diff(cdf) / 65535.0
    share = counts / np.sum(counts)
    lines.append(f"{'NLSF_interp':16s} factors 0..4 picked {', '.join(f'{v * 100:.1f}' for v in share)} %: "
                 f"entropy {-np.sum(share * np.log2(np.maximum(share, 1e-12))):.3f} bits, "
                 f"code length {-np.sum(share * np.log2(p)):.3f} bits")
    tables["interp_cdf"] = cdf
    tmp = path + f".{os.getpid()}"
    with open(tmp, "wb") as f:
        pickle.dump((tables, lines), f)
    os.replace(tmp, path)
    drop_stale(cache_dir, "nlsf_tables_", path)
    report += lines
    return tables


def c_rows(values, per_line, indent="  "):
    return "\n".join(indent + ", ".join(f"{v:6d}" for v in values[i:i + per_line]) + ","
                     for i in range(0, len(values), per_line))


def nlsf_file(header, cache_dir, report):
    tables = design(cache_dir, report)
    o = [header.rstrip("\n"), "// NLSF multi-stage codebooks of the SILK codec, trained on speech (see design/design_nlsf.py).",
         '#include "silk/pyxo_skp_silk_tables.h"', ""]
    for name, (stages, cdfs, rates, middles, dmin) in tables["codebooks"].items():
        order = len(stages[0][0])
        flat = [int(v) for cb in stages for row in cb for v in row]
        o.append(f"static const SKP_int16 {name}_Q15[{len(flat)}] = {{")
        o.append(c_rows(flat, order))
        o.append("};")
        flat_r = [v for r in rates for v in r]
        o.append(f"static const SKP_int16 {name}_rates_Q5[{len(flat_r)}] = {{")
        o.append(c_rows(flat_r, 16))
        o.append("};")
        flat_c = [v for c in cdfs for v in c]
        o.append(f"static const SKP_uint16 {name}_CDF[{len(flat_c)}] = {{")
        o.append(c_rows(flat_c, 12))
        o.append("};")
        offs, pos = [], 0
        for c in cdfs:
            offs.append(pos)
            pos += len(c)
        o.append(f"static const SKP_uint16* const {name}_CDF_start[{len(cdfs)}] = {{"
                 + ", ".join(f"&{name}_CDF[{v}]" for v in offs) + "};")
        o.append(f"static const SKP_int {name}_middle_ix[{len(middles)}] = {{" + ", ".join(map(str, middles)) + "};")
        o.append(f"static const SKP_int {name}_ndelta_min_Q15[{order + 1}] = {{" + ", ".join(map(str, dmin)) + "};")
        o.append(f"static const SKP_Silk_NLSF_CBS {name}_stages[{len(stages)}] = {{")
        pos_v = pos_r = 0
        for cb in stages:
            o.append(f"  {{{len(cb)}, &{name}_Q15[{pos_v}], &{name}_rates_Q5[{pos_r}]}},")
            pos_v += len(cb) * order
            pos_r += len(cb)
        o.append("};")
        o.append(f"const SKP_Silk_NLSF_CB_struct PYXO_SKP_Silk_{name} = {{{len(stages)}, {name}_stages, "
                 f"{name}_ndelta_min_Q15, {name}_CDF, {name}_CDF_start, {name}_middle_ix}};")
        o.append("")
    o.append("const SKP_uint16 PYXO_SKP_Silk_NLSF_interpolation_factor_CDF[NLSF_INTERPOLATION_FACTORS + 1] = {"
             + ", ".join(map(str, tables["interp_cdf"])) + "};")
    o.append("const SKP_int PYXO_SKP_Silk_NLSF_interpolation_factor_offset = "
             f"{int(np.searchsorted(np.array(tables['interp_cdf'][1:]), 32768))};")
    return "\n".join(o) + "\n"
