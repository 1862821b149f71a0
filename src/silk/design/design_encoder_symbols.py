"""The second pass of the SILK entropy tables: symbol histograms of the whole encoder.

The first pass (design_cdfs.py) trains every CDF on symbols of a stand-in analysis and quantiser.
For the tables whose symbols the real encoder draws clearly otherwise, this pass counts the
encoder's own symbols: the tool kyz_silksymbols (tools/silksymbols, built beside the tests) codes
the corpus sets at 8, 12, 16 and 24 kHz (complexity 2, the SNR steps 1 ... 6 of the rate tables,
packets of 20 and 60 ms, the channel buffer held empty) and prints every frame's indices as the
decoder reads them back.

Only tables that feed no decision of the encoder are retrained here, so the encoder's symbols do
not depend on the tables they train and one pass reaches them: the gain changes (delta_gain_CDF,
about 13 % shorter on the encoder's held-out symbols) and the signal and offset types
(type_offset_CDF, type_offset_joint_CDF). The other tables lose less than 0.6 % of the bit rate
to their encoder histograms, most of it where the symbols follow settings rather than speech
(packet sizes, loss) or where a table feeds the encoder's own searches (LTP, rate levels).

  counts(tool, train_folder, heldout_folder, cache_folder) -> {"train": ..., "heldout": ...}
      per set: "delta_gain" (45 counts), "type_offset" (4, a packet's first frames), "joint"
      (4 x 4: previous frame's type-offset, this frame's). Kept in the cache folder under a hash of
      the tool binary and the sets, since coding the sets takes a few minutes.
  rates(tool, train_folder, cache_folder) -> {rate: [bit/s at SNR steps 1 ... 6]}
      the bit rate the whole encoder spends on the training set at each SNR step of the SNR table
      (complexity 2, 20 ms packets, the channel buffer held empty, every RATE_KEEP-th 2 s chunk
      coded from a fresh encoder at each step), for the target-rate tables. The tool sets the SNR
      itself, so these rates do not depend on the target-rate tables they design.
"""
import hashlib
import json
import os
import subprocess

RATES = (8000, 12000, 16000, 24000)
KEEP = {"train": 8, "heldout": 2}  # every KEEP-th 2 s chunk of the set is coded
RATE_KEEP = 24
N_DELTA = 45


def _parse(text):
    c = {"delta_gain": [0] * N_DELTA, "type_offset": [0] * 4, "joint": [[0] * 4 for _ in range(4)]}
    prev = None
    for line in text.splitlines():
        a = line.split()
        if not a or a[0] != "F":
            continue
        first, sig, otype = int(a[2]), int(a[3]), int(a[4])
        gains = [int(v) for v in a[5:9]]
        to = 2 * sig + otype
        if first:
            c["type_offset"][to] += 1
        else:
            c["joint"][prev][to] += 1
            c["delta_gain"][gains[0]] += 1
        for g in gains[1:]:
            c["delta_gain"][g] += 1
        prev = to
    return c


def _add(a, b):
    for k in ("delta_gain", "type_offset"):
        a[k] = [x + y for x, y in zip(a[k], b[k])]
    a["joint"] = [[x + y for x, y in zip(ra, rb)] for ra, rb in zip(a["joint"], b["joint"])]


def _cache_name(tool, cache_folder, what, key):
    if not os.path.isfile(tool):
        raise SystemExit(f"the encoder's symbol tool {tool} is not built (cmake --build <build> --target "
                         "kyz_silksymbols)")
    h = hashlib.sha256()
    with open(tool, "rb") as f:
        h.update(f.read())
    with open(os.path.abspath(__file__), "rb") as f:
        h.update(f.read())
    h.update(json.dumps(key).encode())
    return os.path.join(cache_folder, f"{what}-{h.hexdigest()[:16]}.json")


def _load(cache):
    try:
        with open(cache) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def _save(cache, out):
    tmp = f"{cache}.{os.getpid()}"
    with open(tmp, "w") as f:
        json.dump(out, f)
    os.replace(tmp, cache)


def rates(tool, train_folder, cache_folder):
    cache = _cache_name(tool, cache_folder, "encoder-rates", [os.path.basename(train_folder), RATE_KEEP])
    out = _load(cache)
    if out is not None:
        return {int(k): v for k, v in out.items()}
    out = {}
    for i in range(0, len(RATES), 2):
        procs = [(rate, subprocess.Popen([tool, str(rate), os.path.join(train_folder, f"{rate}.raw"), str(RATE_KEEP),
                                          "rates"], stdout=subprocess.PIPE, text=True))
                 for rate in RATES[i:i + 2]]
        for rate, p in procs:
            text, _ = p.communicate()
            if p.returncode != 0:
                raise SystemExit(f"{tool} failed ({p.returncode})")
            bits, frames = [0] * 6, [0] * 6
            for line in text.splitlines():
                a = line.split()
                if a and a[0] == "R":
                    bits[int(a[1]) - 1] += 8 * int(a[2])
                    frames[int(a[1]) - 1] += int(a[3])
            if min(frames) == 0:
                raise SystemExit(f"{tool} coded no frames at {rate} Hz")
            out[rate] = [50.0 * b / n for b, n in zip(bits, frames)]
    _save(cache, out)
    return out


def counts(tool, train_folder, heldout_folder, cache_folder):
    cache = _cache_name(tool, cache_folder, "encoder-symbols",
                        [os.path.basename(train_folder), os.path.basename(heldout_folder), KEEP])
    out = _load(cache)
    if out is not None:
        return out
    jobs = [(name, folder, rate) for name, folder in (("train", train_folder), ("heldout", heldout_folder))
            for rate in RATES]
    out = {}
    # Two runs at a time: the machine is shared.
    for i in range(0, len(jobs), 2):
        procs = [(name, subprocess.Popen([tool, str(rate), os.path.join(folder, f"{rate}.raw"), str(KEEP[name])],
                                         stdout=subprocess.PIPE, text=True))
                 for name, folder, rate in jobs[i:i + 2]]
        for name, p in procs:
            text, _ = p.communicate()
            if p.returncode != 0:
                raise SystemExit(f"{tool} failed ({p.returncode})")
            c = _parse(text)
            if name in out:
                _add(out[name], c)
            else:
                out[name] = c
    _save(cache, out)
    return out
