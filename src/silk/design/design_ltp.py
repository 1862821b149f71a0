"""Long-term predictor (LTP) tables of the SILK codec, imported by design_codec_tables.py.

Three codebooks of five-tap LTP vectors (Q14), one per periodicity class, each with its code
lengths (Q6, 1/64 bit) and index CDF, the CDF of the periodicity index, and the LTP scale tables.

Training vectors come from the voiced 20 ms frames of silk_corpus.py's training set at 8, 12, 16
and 24 kHz (every fourth frame), analysed as the encoder does: the frame is whitened by an LPC
filter (autocorrelation method over the previous and the current frame, order 16, 10 at 8 kHz), a
frame lag is searched by normalised correlation over 2 .. 18 ms, the subframe lags are a lag within
2 samples of it plus the pitch contour of the rate's codebook that correlates best, and each
subframe's five taps around its lag are solved by regularised least squares with the encoder's
constants (regularisation 0.01 / 3 of the energies, taps limited to 16 bits in Q14, a weighting
matrix of the correlations over the prediction error plus 0.01 per sample, the smoothing of the tap
sums across the subframes). A frame is voiced when its normalised correlation reaches 0.5 and it is
above -50 dBFS.

The quantiser picks, per frame, the codebook whose four subframe choices cost least in weighted
error (d' W d) plus the rate weight of the internal rate times the code length, so the codebooks
are trained by entropy-constrained k-means under that cost: a codebook grows by splitting (LBG)
with Lloyd iterations whose centroids are the matrix-weighted means (sum W)^-1 sum W b and whose
code lengths follow the cells' counts; the frames are first split into classes by their mean tap
sum, then moved to the codebook that costs them least, and the codebooks are retrained on their
frames, a fixed number of times. The CDFs count the quantiser's choices on the training set with
the committed codebooks, one count added to every symbol.

LTP scale: the scales (Q14) are 1, 0.8 and 0.6; the threshold for a packet with loss percentage +
frames per packet - 1 = r (0 .. 10) is the sigmoid the scale control compares it with, taken at a
smoothed coding gain of 30 - 2 r dB. The scale index's CDF counts the indices on the voiced frames
of the training set for packets of 1, 2, 3 or 5 frames at 0, 5 and 10 % loss (later frames of a
packet code 0). No step is random, and no step calls BLAS or LAPACK, whose kernels differ between
processors: sums are einsum's and the small systems are solved here.

The eight streams (two sets, four rates) are analysed by WORKERS processes of one thread each; the
result is kept in the cache folder under a hash of this script, the contours and the corpus sets.
"""
import hashlib
import json
import math
import os
import pickle
import sys

import numpy as np
import scipy.linalg as sla
import scipy.signal as sig

LTP_ORDER = 5
NB_SUBFR = 4
SIZES = (8, 16, 32)  # codebook sizes, low to high periodicity
MU_Q8 = {8000: 8, 12000: 6, 16000: 5, 24000: 4}  # rate weight of the LTP quantiser per internal rate
RATES = (8000, 12000, 16000, 24000)
FRAME_STEP = 4
OUTER_ITERATIONS = 4
LLOYD_ITERATIONS = 6
SCALES_Q14 = (16384, 13107, 9830)
MIDDLE_AVG_RD_Q14 = 11010
PACKETS = tuple((loss, n) for loss in (0, 5, 10) for n in (1, 2, 3, 5))
WORKERS = 4


def sigm(x):
    return 1.0 / (1.0 + math.exp(-x))


def scale_thresholds():
    # sigm_Q15 of the control's argument (smoothed gain in dB / 4 - 3) at 30 - 2 r dB.
    return [int(round(32768 * sigm((30.0 - 2.0 * r) / 4.0 - 3.0))) for r in range(11)]


def dot(a, b):
    return float(np.einsum("i,i->", a, b))


def solve(A, b):
    """A x = b for a small symmetric positive definite A, by Cholesky in plain floats."""
    n = len(b)
    L = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1):
            v = float(A[i][j]) - sum(L[i][k] * L[j][k] for k in range(j))
            L[i][j] = math.sqrt(max(v, 1e-300)) if i == j else v / L[j][j]
    y = [0.0] * n
    for i in range(n):
        y[i] = (float(b[i]) - sum(L[i][k] * y[k] for k in range(i))) / L[i][i]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        x[i] = (y[i] - sum(L[k][i] * x[k] for k in range(i + 1, n))) / L[i][i]
    return np.array(x)


def lpc(seg, order):
    w = seg * np.hanning(len(seg))
    r = np.array([dot(w[:len(w) - k], w[k:]) for k in range(order + 1)])
    if r[0] <= 0:
        return np.zeros(order)
    r = r * np.array([math.exp(-0.5 * (2 * math.pi * 60.0 / 16000 * k) ** 2) for k in range(order + 1)])  # lag window
    r[0] *= 1.0001
    a = sla.solve_toeplitz(r[:order], r[1:order + 1])
    return a * 0.99 ** np.arange(1, order + 1)


def solve_subframe(r, start, sub, lag):
    """Taps (5), weighting matrix (5 x 5), energy and prediction error of one subframe."""
    t = r[start:start + sub]
    X = np.stack([r[start - lag + 2 - j:start - lag + 2 - j + sub] for j in range(LTP_ORDER)], axis=1)
    XX = np.einsum("ni,nj->ij", X, X)
    Xt = np.einsum("ni,n->i", X, t)
    rr = dot(t, t)
    reg = 1.0 / 65536 + 0.01 / 3 * (rr + XX[0, 0] + XX[-1, -1])
    XX = XX + reg * np.eye(LTP_ORDER)
    rr += reg
    b = np.clip(solve(XX, Xt), -2.0, 32767 / 16384.0)
    nrg = max(rr - 2 * dot(b, Xt) + float(np.einsum("i,ij,j->", b, XX, b)), 0.0)
    W = XX / (nrg + 0.01 * sub)
    return b, W, rr, nrg


def smooth(b, W):
    d = b.sum(axis=1)
    w = W[:, 2, 2]
    m = np.sum(w * d) / (np.sum(w) + 0.001)
    for k in range(NB_SUBFR):
        g = 0.1 / (0.1 + w[k]) * (m - d[k])
        p = np.maximum(b[k], 0.1)
        b[k] = np.clip(b[k] + g * p / p.sum(), -16000 / 16384.0, 28000 / 16384.0)
    return b


def analyse(x, rate, step, contours):
    """Voiced frames of one stream: taps (F x 4 x 5), matrices (F x 4 x 5 x 5), coding gains (dB).
    contours: the pitch contours of the rate (per contour the four subframe offsets)."""
    contours = np.asarray(contours, dtype=int)
    L = rate // 50
    sub = L // 4
    order = 10 if rate == 8000 else 16
    lo, hi = 2 * rate // 1000, 18 * rate // 1000
    hist = hi + 4 + 3
    floor = (32768.0 * 10 ** (-50 / 20)) ** 2
    bs, Ws, gains, frames = [], [], [], []
    for f in range(2, len(x) // L - 1, step):
        cur = x[f * L:f * L + L]
        if dot(cur, cur) / L < floor:
            continue
        a = lpc(x[f * L - L:f * L + L], order)
        seg = x[f * L - hist - order:f * L + L]
        r = sig.lfilter(np.concatenate([[1.0], -a]), [1.0], seg)[order:]
        t = r[hist:]
        past = np.lib.stride_tricks.sliding_window_view(r[hist - hi:hist - lo + L], L)[::-1]  # lag lo .. hi
        c = np.einsum("ij,j->i", past, t) / np.sqrt(np.maximum(dot(t, t) * np.einsum("ij,ij->i", past, past), 1e-9))
        best = int(np.argmax(c))
        # Prefer the shortest lag that nearly reaches the maximum (no lag multiples).
        for cand in range(best):
            if c[cand] >= 0.9 * c[best] and (cand == 0 or c[cand] >= c[cand - 1]) and c[cand] >= c[cand + 1]:
                best = cand
                break
        if c[best] < 0.5:
            continue
        lag0 = lo + best
        # Subframe lags as the pitch search gives them: a frame lag near lag0 plus one of the
        # contours of the rate, the pair with the highest summed normalised correlation.
        corr = []
        for k in range(NB_SUBFR):
            s = hist + k * sub
            tk = r[s:s + sub]
            pk = np.lib.stride_tricks.sliding_window_view(r[s - hi:s - lo + sub], sub)[::-1]
            corr.append(np.einsum("ij,j->i", pk, tk) /
                        np.sqrt(np.maximum(dot(tk, tk) * np.einsum("ij,ij->i", pk, pk), 1e-9)))
        best_score, lags = -np.inf, None
        for l0 in range(max(lo, lag0 - 2), min(hi, lag0 + 2) + 1):
            ls = np.clip(l0 + contours, lo, hi)
            score = sum(corr[k][ls[:, k] - lo] for k in range(NB_SUBFR))
            i = int(np.argmax(score))
            if score[i] > best_score:
                best_score, lags = score[i], ls[i]
        b = np.zeros((NB_SUBFR, LTP_ORDER))
        W = np.zeros((NB_SUBFR, LTP_ORDER, LTP_ORDER))
        num = den = 0.0
        for k in range(NB_SUBFR):
            b[k], W[k], rr, nrg = solve_subframe(r, hist + k * sub, sub, int(lags[k]))
            num += rr
            den += nrg
        bs.append(smooth(b, W))
        Ws.append(W)
        gains.append(3.0 * math.log2(max(num / max(den, 1e-9), 1.0)))
        frames.append(f)
    return np.array(bs), np.array(Ws), np.array(gains), np.array(frames)


def costs(b, W, cb):
    """Weighted errors (N x K) of N subframe vectors against a codebook."""
    bWb = np.einsum("ni,nij,nj->n", b, W, b)
    Wb = np.einsum("nij,nj->ni", W, b)
    cc = np.einsum("ki,kj->kij", cb, cb).reshape(len(cb), -1)
    return bWb[:, None] - 2 * np.einsum("ni,ki->nk", Wb, cb) + np.einsum("nf,kf->nk", W.reshape(len(W), -1), cc)


def bits_of(counts):
    p = (counts + 1.0) / np.sum(counts + 1.0)
    return -np.log2(p)


def centroids(b, W, idx, cb):
    out = cb.copy()
    for k in range(len(cb)):
        m = idx == k
        if np.any(m):
            out[k] = solve(W[m].sum(axis=0), np.einsum("nij,nj->i", W[m], b[m]))
    return out


def lloyd(b, W, mu, cb, iterations):
    bits = np.full(len(cb), np.log2(len(cb)))
    for _ in range(iterations):
        idx = np.argmin(costs(b, W, cb) + mu[:, None] * bits[None, :], axis=1)
        counts = np.bincount(idx, minlength=len(cb)).astype(np.float64)
        # An empty cell restarts next to the busiest one.
        for k in np.nonzero(counts == 0)[0]:
            j = int(np.argmax(counts))
            cb[k] = cb[j] + 0.01
            counts[j] /= 2
        cb = centroids(b, W, idx, cb)
        bits = bits_of(counts)
    return cb


def grow(b, W, mu, size):
    cb = centroids(b, W, np.zeros(len(b), dtype=int), np.zeros((1, LTP_ORDER)))
    spread = np.std(b, axis=0) * 0.1 + 1e-3
    while len(cb) < size:
        cb = np.concatenate([cb - spread, cb + spread])
        cb = lloyd(b, W, mu, cb, LLOYD_ITERATIONS)
    return cb


def frame_costs(b, W, mu, cbs, cb_bits, per_bits):
    """Per frame and codebook: summed subframe cost with the quantiser's choices, and the choices."""
    F = len(b)
    flat_b, flat_W = b.reshape(-1, LTP_ORDER), W.reshape(-1, LTP_ORDER, LTP_ORDER)
    flat_mu = np.repeat(mu, NB_SUBFR)
    total = np.zeros((F, len(cbs)))
    choice = np.zeros((F, len(cbs), NB_SUBFR), dtype=int)
    for c, (cb, bits) in enumerate(zip(cbs, cb_bits)):
        cost = costs(flat_b, flat_W, cb) + flat_mu[:, None] * bits[None, :]
        i = np.argmin(cost, axis=1)
        total[:, c] = cost[np.arange(len(i)), i].reshape(F, NB_SUBFR).sum(axis=1) + mu * per_bits[c]
        choice[:, c, :] = i.reshape(F, NB_SUBFR)
    return total, choice


def train(b, W, mu):
    sums = b.sum(axis=2).mean(axis=1)
    edges = np.quantile(sums, [0.4, 0.75])
    cls = np.searchsorted(edges, sums)
    cbs = [None] * 3
    for it in range(OUTER_ITERATIONS):
        cb_bits = []
        for c, size in enumerate(SIZES):
            m = cls == c
            fb, fW = b[m].reshape(-1, LTP_ORDER), W[m].reshape(-1, LTP_ORDER, LTP_ORDER)
            fmu = np.repeat(mu[m], NB_SUBFR)
            cbs[c] = grow(fb, fW, fmu, size) if it == 0 else lloyd(fb, fW, fmu, cbs[c], LLOYD_ITERATIONS)
            idx = np.argmin(costs(fb, fW, cbs[c]), axis=1)
            cb_bits.append(bits_of(np.bincount(idx, minlength=size).astype(np.float64)))
        per_bits = bits_of(np.bincount(cls, minlength=3).astype(np.float64))
        total, _ = frame_costs(b, W, mu, cbs, cb_bits, per_bits)
        cls = np.argmin(total, axis=1)
    # Within each codebook, vectors in order of their tap sum.
    return [cb[np.argsort(cb.sum(axis=1), kind="stable")] for cb in cbs]


def to_cdf(counts):
    p = (counts + 1.0) / np.sum(counts + 1.0)
    n = len(p)
    cdf = np.round(np.concatenate([[0.0], np.cumsum(p)]) * 65535).astype(int)
    cdf[-1] = 65535
    for i in range(1, n + 1):
        cdf[i] = max(cdf[i], cdf[i - 1] + 1)
    for i in range(n - 1, 0, -1):
        cdf[i] = min(cdf[i], cdf[i + 1] - 1)
    q = np.diff(cdf) / 65535.0
    bits_q6 = [int(round(-np.log2(v) * 64)) for v in q]
    offset = int(np.searchsorted(np.cumsum(q), 0.5))
    return [int(v) for v in cdf], bits_q6, offset, q


def quantise(b, W, mu_q8, cbs_q14, bits_q6, low_complexity=False):
    """The quantiser as the encoder runs it (Q14 costs, ties to the earlier): periodicity index,
    subframe indices and the per-subframe weighted error (Q14) of the choice."""
    F = len(b)
    flat_b, flat_W = b.reshape(-1, LTP_ORDER), W.reshape(-1, LTP_ORDER, LTP_ORDER)
    flat_mu = np.repeat(mu_q8, NB_SUBFR).astype(np.float64)
    best = np.full(F, np.inf)
    per = np.zeros(F, dtype=int)
    ind = np.zeros((F, NB_SUBFR), dtype=int)
    err = np.zeros((F, NB_SUBFR))
    done = np.zeros(F, dtype=bool)
    for c, (cb, bq6) in enumerate(zip(cbs_q14, bits_q6)):
        e = costs(flat_b, flat_W, np.array(cb, dtype=np.float64) / 16384.0) * 16384.0
        cost = e + flat_mu[:, None] * np.array(bq6, dtype=np.float64)[None, :]
        i = np.argmin(cost, axis=1)
        s = cost[np.arange(len(i)), i].reshape(F, NB_SUBFR).sum(axis=1)
        take = (s < best) & ~done
        best[take] = s[take]
        per[take] = c
        ind[take] = i.reshape(F, NB_SUBFR)[take]
        err[take] = e[np.arange(len(i)), i].reshape(F, NB_SUBFR)[take]
        if low_complexity:
            done |= s < MIDDLE_AVG_RD_Q14
    return per, ind, err


def scale_indices(frames, gains, thresholds, step):
    """LTP scale indices of the voiced frames for the packet settings of the design."""
    out = []
    for loss, n in PACKETS:
        prev = hp = 0.0
        last = -10
        for f, g in zip(frames, gains):
            if f != last + step:
                prev = hp = 0.0
            gq = int(round(g * 128))
            hp = max(gq - prev, 0) + round(hp / 2)
            prev = gq
            last = f
            x = round((gq / 2 + hp / 2) / 8) - 96
            sv = 32768 * sigm(x / 32.0)
            if f % n:
                out.append(0)
                continue
            r = loss + n - 1
            out.append(2 if sv > thresholds[min(r, 10)] else (1 if sv > thresholds[min(r + 1, 10)] else 0))
    return np.array(out)


def vectors_job(job):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import silk_corpus
    folder, rate, step, contours = job
    x = silk_corpus.load(folder, rate).astype(np.float64)
    b, W, g, f = analyse(x, rate, step, contours[0] if rate == 8000 else contours[1])
    return b, W, g, f, np.full(len(b), MU_Q8[rate])


def corpus_vectors(sets, contours):
    """Per (folder, step) of sets, the parts of its four rates."""
    import multiprocessing
    jobs = [(folder, rate, step, contours) for folder, step in sets for rate in RATES]
    with multiprocessing.get_context("fork").Pool(WORKERS) as pool:
        parts = pool.map(vectors_job, jobs, chunksize=1)
    return [parts[i:i + len(RATES)] for i in range(0, len(parts), len(RATES))]


def entropy(q):
    q = np.asarray(q)
    return float(-np.sum(q * np.log2(q)))


def design(cache, report, contours):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import silk_corpus
    train_folder, held_folder = silk_corpus.make(cache, "train"), silk_corpus.make(cache, "heldout")
    h = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        h.update(f.read())
    h.update(json.dumps([[[int(v) for v in c] for c in cs] for cs in contours]).encode())
    h.update(json.dumps([os.path.basename(train_folder), os.path.basename(held_folder), np.__version__]).encode())
    path = os.path.join(cache, f"ltp-design-{h.hexdigest()[:16]}.pkl")
    try:
        with open(path, "rb") as f:
            result, lines = pickle.load(f)
        report += lines
        return result
    except (OSError, pickle.UnpicklingError, EOFError, ValueError):
        pass
    lines = []
    result = train_design(train_folder, held_folder, lines, contours)
    tmp = f"{path}.{os.getpid()}"
    with open(tmp, "wb") as f:
        pickle.dump((result, lines), f)
    os.replace(tmp, path)
    report += lines
    return result


def train_design(train_folder, held_folder, report, contours):
    train_parts, held_parts = corpus_vectors([(train_folder, FRAME_STEP), (held_folder, 1)], contours)
    b = np.concatenate([p[0] for p in train_parts])
    W = np.concatenate([p[1] for p in train_parts])
    mu_q8 = np.concatenate([p[4] for p in train_parts])
    cbs = train(b, W, mu_q8 / 256.0)
    cbs_q14 = [np.clip(np.round(cb * 16384), -32768, 32767).astype(int) for cb in cbs]

    # Code lengths from a first pass with uniform lengths, then the committed ones from the
    # choices under those.
    bits_q6 = [[int(round(np.log2(len(cb)) * 64))] * len(cb) for cb in cbs_q14]
    for _ in range(2):
        per, ind, _ = quantise(b, W, mu_q8, cbs_q14, bits_q6)
        cdfs = [to_cdf(np.bincount(ind[per == c].ravel(), minlength=len(cb)).astype(np.float64))
                for c, cb in enumerate(cbs_q14)]
        bits_q6 = [c[1] for c in cdfs]
    per, ind, err_train = quantise(b, W, mu_q8, cbs_q14, bits_q6)
    per_cdf = to_cdf(np.bincount(per, minlength=3).astype(np.float64))

    thresholds = scale_thresholds()
    sc = np.concatenate([scale_indices(p[3], p[2], thresholds, FRAME_STEP) for p in train_parts])
    scale_cdf = to_cdf(np.bincount(sc, minlength=3).astype(np.float64))

    hb = np.concatenate([p[0] for p in held_parts])
    hW = np.concatenate([p[1] for p in held_parts])
    hmu = np.concatenate([p[4] for p in held_parts])
    hper, hind, err_held = quantise(hb, hW, hmu, cbs_q14, bits_q6)
    hsc = np.concatenate([scale_indices(p[3], p[2], thresholds, 1) for p in held_parts])

    def avg_len(cdf_bits, symbols):
        return float(np.mean([cdf_bits[s] for s in symbols]) / 64.0) if len(symbols) else 0.0

    report.append(f"{'LTP training':30s} {len(b)} voiced frames (every {FRAME_STEP}th frame, 4 rates), "
                  f"held-out {len(hb)}")
    for c, cb in enumerate(cbs_q14):
        m, hm = per == c, hper == c
        report.append(f"{f'LTP_gain_vq_{c}_Q14':30s} {len(cb)} vectors, weighted error per subframe "
                      f"{np.mean(err_train[m]) / 16384 if m.any() else 0:.4f} training, "
                      f"{np.mean(err_held[hm]) / 16384 if hm.any() else 0:.4f} held-out; "
                      f"frames {np.mean(m) * 100:.1f} % / {np.mean(hm) * 100:.1f} %")
        report.append(f"{f'LTP_gain_CDF_{c}':30s} entropy {entropy(cdfs[c][3]):.3f} bits, held-out average "
                      f"{avg_len(cdfs[c][1], hind[hm].ravel()):.3f} bits")
    # d' W d is about the rise of the subframe's prediction error relative to the unquantised taps.
    report.append(f"{'LTP weighted error, all':30s} {np.mean(err_train) / 16384:.4f} training, "
                  f"{np.mean(err_held) / 16384:.4f} held-out per subframe (about "
                  f"{10 * np.log10(1 + np.mean(err_held) / 16384):.2f} dB of prediction gain held-out)")
    lper, _, lerr = quantise(hb, hW, hmu, cbs_q14, bits_q6, low_complexity=True)
    report.append(f"{'LTP low-complexity search':30s} stops at codebook 0 on {np.mean(lper == 0) * 100:.1f} % of "
                  f"held-out frames, weighted error {np.mean(lerr) / 16384:.4f} per subframe")
    report.append(f"{'LTP_per_index_CDF':30s} entropy {entropy(per_cdf[3]):.3f} bits, held-out average "
                  f"{avg_len(per_cdf[1], hper):.3f} bits")
    report.append(f"{'LTPscale_CDF':30s} entropy {entropy(scale_cdf[3]):.3f} bits, held-out average "
                  f"{avg_len(scale_cdf[1], hsc):.3f} bits")
    return cbs_q14, cdfs, per_cdf, scale_cdf, thresholds


def ltp_file(cache, report, header, contours):
    """contours: the pitch contours at 8 kHz and at the other rates."""
    cbs, cdfs, per_cdf, scale_cdf, thresholds = design(cache, report, contours)

    def row(vals):
        return ", ".join(str(int(v)) for v in vals)

    o = [header.rstrip("\n"), "// LTP codebooks and probabilities of the SILK codec, trained on speech (see design_ltp.py).",
         '#include "silk/pyxo_skp_silk_tables.h"', ""]
    for c, cb in enumerate(cbs):
        o.append(f"const SKP_int16 PYXO_SKP_Silk_LTP_gain_vq_{c}_Q14[{len(cb) * 5}] = {{")
        o += [f"  {row(v)}," for v in cb]
        o.append("};")
    for c, cb in enumerate(cbs):
        o.append(f"const SKP_int16 PYXO_SKP_Silk_LTP_gain_BITS_Q6_{c}[{len(cb)}] = {{{row(cdfs[c][1])}}};")
    for c, cb in enumerate(cbs):
        o.append(f"const SKP_uint16 PYXO_SKP_Silk_LTP_gain_CDF_{c}[{len(cb) + 1}] = {{{row(cdfs[c][0])}}};")
    o.append("const SKP_int16* const PYXO_SKP_Silk_LTP_vq_ptrs_Q14[NB_LTP_CBKS] = {"
             + ", ".join(f"PYXO_SKP_Silk_LTP_gain_vq_{c}_Q14" for c in range(3)) + "};")
    o.append(f"const SKP_int PYXO_SKP_Silk_LTP_vq_sizes[NB_LTP_CBKS] = {{{row(len(cb) for cb in cbs)}}};")
    o.append("const SKP_int16* const PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[NB_LTP_CBKS] = {"
             + ", ".join(f"PYXO_SKP_Silk_LTP_gain_BITS_Q6_{c}" for c in range(3)) + "};")
    o.append("const SKP_uint16* const PYXO_SKP_Silk_LTP_gain_CDF_ptrs[NB_LTP_CBKS] = {"
             + ", ".join(f"PYXO_SKP_Silk_LTP_gain_CDF_{c}" for c in range(3)) + "};")
    o.append(f"const SKP_int PYXO_SKP_Silk_LTP_gain_CDF_offsets[NB_LTP_CBKS] = {{{row(c[2] for c in cdfs)}}};")
    o.append(f"const SKP_int32 PYXO_SKP_Silk_LTP_gain_middle_avg_RD_Q14 = {MIDDLE_AVG_RD_Q14};")
    o.append(f"const SKP_uint16 PYXO_SKP_Silk_LTP_per_index_CDF[NB_LTP_CBKS + 1] = {{{row(per_cdf[0])}}};")
    o.append(f"const SKP_int PYXO_SKP_Silk_LTP_per_index_CDF_offset = {per_cdf[2]};")
    o.append(f"const SKP_int16 PYXO_SKP_Silk_LTPScales_table_Q14[LTP_SCALE_LEVELS] = {{{row(SCALES_Q14)}}};")
    o.append(f"const SKP_int16 PYXO_SKP_Silk_LTPScaleThresholds_Q15[LTP_SCALE_THRESHOLDS] = {{{row(min(v, 32767) for v in thresholds)}}};")
    o.append(f"const SKP_uint16 PYXO_SKP_Silk_LTPscale_CDF[LTP_SCALE_LEVELS + 1] = {{{row(scale_cdf[0])}}};")
    o.append(f"const SKP_int PYXO_SKP_Silk_LTPscale_offset = {scale_cdf[2]};")
    return "\n".join(o) + "\n"
