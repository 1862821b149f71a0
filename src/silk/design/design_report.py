"""The design report of the SILK codec's trained tables: one row per codebook, one per CDF.

Every design module adds its rows here; design_codec_tables.py --report prints them, and the
report test shows them. Kept short on purpose: one line per table.

  add_codebook(name, size, train, heldout, unit="dB")
      a codebook of `size` vectors with its distortion on the training and on the held-out set
      (`unit` names the measure, e.g. "dB" for spectral distortion, "mse" for a squared error)
  add_cdf(name, entropy, avg_len)
      a probability table: the entropy of its own distribution and the average code length (both
      in bits per symbol) that the held-out symbols take with it
  cdf_figures(cdf, heldout_symbols) -> (entropy, avg_len)
      both figures of a 16-bit CDF (0 ... 65535) for held-out symbol indices
  text() -> str
      the report, codebooks first
"""
import math

CODEBOOKS = []
CDFS = []


def add_codebook(name, size, train, heldout, unit="dB"):
    CODEBOOKS.append((name, int(size), float(train), float(heldout), unit))


def add_cdf(name, entropy, avg_len):
    CDFS.append((name, float(entropy), float(avg_len)))


def cdf_figures(cdf, heldout_symbols):
    """Entropy of the CDF's distribution and the mean code length of the given symbols (bits)."""
    p = [(cdf[i + 1] - cdf[i]) / 65535.0 for i in range(len(cdf) - 1)]
    entropy = -sum(v * math.log2(v) for v in p if v > 0)
    syms = list(heldout_symbols)
    if not syms:
        return entropy, float("nan")
    avg = sum(-math.log2(p[s]) for s in syms) / len(syms)
    return entropy, avg


def clear():
    del CODEBOOKS[:]
    del CDFS[:]


def text():
    out = []
    if CODEBOOKS:
        out.append(f"{'codebook':34s} {'size':>6s} {'train':>9s} {'held-out':>9s}")
        for name, size, train, heldout, unit in CODEBOOKS:
            out.append(f"{name:34s} {size:6d} {train:9.3f} {heldout:9.3f} {unit}")
    if CDFS:
        out.append(f"{'cdf':34s} {'entropy':>8s} {'held-out avg length':>20s} (bits/symbol)")
        for name, entropy, avg in CDFS:
            held = f"{avg:20.3f}" if avg == avg else f"{'- (model, no symbols)':>20s}"
            out.append(f"{name:34s} {entropy:8.3f} {held}")
    return "\n".join(out)
