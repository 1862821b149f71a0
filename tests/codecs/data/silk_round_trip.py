#!/usr/bin/env python3
"""Measures of the SILK round-trip test: the recognition sentences it codes, mel-cepstral
distortion of decoded speech and the word error rate of a speech recogniser on it.

  silk_round_trip.py speech --cache DIR
      makes (once; cached in DIR under a hash of what defines it) English sentences spoken by
      festival's HTS voice slt at 8, 12, 16 and 24 kHz, laid out as one stream with pauses, and
      prints its folder: <rate>.raw (16-bit little-endian mono) and sentences.txt (one line per
      sentence: "start_ms duration_ms text").
  silk_round_trip.py evaluate --cache DIR JOBS
      runs the jobs of the file JOBS, one per line, and prints one result line per job:
        mcd NAME RATE REF DEC [MASK]  ->  NAME mcd M frames N delay D [masked M2 maskedframes N2]
        wer NAME RATE SPEECH DEC COUNT  ->  NAME wer W words N errors E delay D
      REF and DEC are raw streams at RATE; MASK holds "start_ms end_ms" intervals of the
      reference whose frames are also scored apart; SPEECH is the folder `speech` printed, and
      COUNT the number of its sentences scored.

Alignment: the decoded stream lags its reference by the codec's delay, found as the peak of their
cross-correlation between -5 and 60 ms; both are compared on the overlap after that shift.

Mel-cepstral distortion: 25 ms Hamming frames every 10 ms, the power spectrum through 40
triangular mel bands (0 Hz to half the rate), natural log of the band amplitudes, orthonormal
DCT-II, coefficients 1-12; per frame (10 / ln 10) sqrt(2 sum (c - c')^2) dB, averaged over the
frames whose reference level lies within 40 dB of the loudest reference frame (the pauses hold only
a -60 dBFS noise floor).

Word error rate: each sentence is cut from the aligned stream with 200 ms of pause either side,
brought to 16 kHz and recognised by pocketsphinx's default US English model; the hypothesis is
scored against the sentence's text (lower case, letters and apostrophes only) by word-level
Levenshtein distance: (substitutions + deletions + insertions) / reference words. Recognitions are
cached in DIR by a hash of the audio, so unchanged decodes are not recognised again.
"""
import os

# The machine is shared: numpy's BLAS keeps to two threads.
os.environ.setdefault("OMP_NUM_THREADS", "2")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "2")

import argparse
import hashlib
import json
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.fft
import scipy.signal as sig

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "silk",
                                "design"))
import silk_corpus  # noqa: E402  (festival and sox, as the codec's training corpus drives them)

VERSION = 1
SENTENCES = [
    "Please call the office before noon and ask for the manager.",
    "The little girl found a silver coin under the old bridge.",
    "We need more chairs for the party on Saturday night.",
    "He opened the window to let the fresh air into the room.",
    "The new road will connect the two villages by next summer.",
    "My sister bought a red coat at the store on the corner.",
    "The dog waited by the door until his master came home.",
    "They walked along the beach and collected shells in a bag.",
    "The price of coffee went up again this month.",
    "Our teacher asked us to read the first chapter tonight.",
    "The storm knocked down several trees in the north of the city.",
    "She wrote her name at the top of the page in blue ink.",
    "The company plans to hire more workers in the spring.",
    "A young man helped the old woman carry her heavy bags.",
    "The kitchen smelled of fresh bread and hot soup.",
    "You should check the weather before you leave the house.",
    "The boys played football in the field behind the school.",
    "The hotel room had a large bed and a view of the sea.",
    "Nobody answered the phone when I called last night.",
    "The river flows slowly through the green valley.",
    "He forgot his keys and had to wait outside in the cold.",
    "The concert was so loud that we could not hear each other.",
    "Please put the milk back in the fridge when you are done.",
    "The small plane landed safely on the grass field.",
    "We watched a long film about the history of the moon landing.",
    "Her father works as a nurse at the hospital downtown.",
    "The students must finish the test before the bell rings.",
    "I would like a glass of water and a piece of cake.",
    "The train was full, so we stood all the way to the city.",
    "Winter nights are long and dark in the far north.",
]
RATES = silk_corpus.RATES
LEAD_MS, PAUSE_MS, LEVEL_DBFS = 500, 600, -26.0
CUT_MARGIN_MS = 200
ASR_RATE = 16000
ASR_WORKERS = 4


def speech_key():
    recipe = json.dumps([VERSION, RATES, SENTENCES, LEAD_MS, PAUSE_MS, LEVEL_DBFS, silk_corpus.FESTIVAL["slt"]])
    return hashlib.sha256(recipe.encode("utf-8")).hexdigest()[:12]


def cached_folder(cache, name, build):
    """cache/name, made once by build(folder) in a temporary folder that is then moved into place
    whole, so that a run stopped half-way leaves nothing that looks made."""
    folder = os.path.join(cache, name)
    if not os.path.isdir(folder):
        os.makedirs(cache, exist_ok=True)
        work = tempfile.mkdtemp(prefix=f".{name}-", dir=cache)
        try:
            build(work)
            if not os.path.isdir(folder):  # else made meanwhile by another run: same content
                os.rename(work, folder)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return folder


def build_speech(work):
    with ThreadPoolExecutor(max_workers=4) as pool:
        spoken = list(pool.map(lambda it: silk_corpus.speak(("festival", "slt", "en", it[1], 0),
                                                             os.path.join(work, f"u{it[0]}.wav")),
                               enumerate(SENTENCES)))
    for entry in os.listdir(work):
        os.remove(os.path.join(work, entry))
    streams = {rate: [np.zeros(LEAD_MS * rate // 1000)] for rate in RATES}
    lines, t_ms = [], LEAD_MS
    for text, audio in zip(SENTENCES, spoken):
        ref = audio[16000]
        gain = 32768.0 * 10 ** (LEVEL_DBFS / 20) / max(np.sqrt(np.mean(ref * ref)), 1.0)
        ms = (len(audio[8000]) // 8 + 19) // 20 * 20
        for rate in RATES:
            x = np.zeros(ms * rate // 1000)
            m = min(len(x), len(audio[rate]))
            x[:m] = audio[rate][:m] * gain
            streams[rate] += [x, np.zeros(PAUSE_MS * rate // 1000)]
        lines.append(f"{t_ms} {ms} {text}")
        t_ms += ms + PAUSE_MS
    for rate in RATES:
        x = np.concatenate(streams[rate])
        np.clip(np.round(x), -32768, 32767).astype("<i2").tofile(os.path.join(work, f"{rate}.raw"))
    with open(os.path.join(work, "sentences.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(work, "done"), "w") as f:
        f.write(f"{t_ms} ms\n")


def load(path):
    return np.fromfile(path, dtype="<i2").astype(np.float64)


def align(ref, dec, rate):
    """Delay of dec behind ref in samples (peak of the cross-correlation, -5 ... 60 ms)."""
    n = min(len(ref), len(dec))
    size = 1 << int(np.ceil(np.log2(2 * n)))
    xc = np.fft.irfft(np.conj(np.fft.rfft(ref[:n], size)) * np.fft.rfft(dec[:n], size), size)
    lo, hi = -5 * rate // 1000, 60 * rate // 1000
    lags = np.arange(lo, hi + 1)
    return int(lags[np.argmax(xc[lags % size])])


def shifted(ref, dec, delay):
    if delay >= 0:
        dec = dec[delay:]
    else:
        ref = ref[-delay:]
    n = min(len(ref), len(dec))
    return ref[:n], dec[:n]


def mel_filters(rate, nfft, bands=40):
    mel = lambda f: 2595.0 * np.log10(1.0 + f / 700.0)  # noqa: E731
    hz = lambda m: 700.0 * (10 ** (m / 2595.0) - 1.0)  # noqa: E731
    edges = hz(np.linspace(0.0, mel(rate / 2.0), bands + 2))
    freqs = np.arange(nfft // 2 + 1) * rate / nfft
    fb = np.zeros((bands, len(freqs)))
    for b in range(bands):
        lo, mid, hi = edges[b], edges[b + 1], edges[b + 2]
        fb[b] = np.clip(np.minimum((freqs - lo) / (mid - lo), (hi - freqs) / (hi - mid)), 0.0, None)
    return fb


def frames_of(x, rate):
    length, hop = 25 * rate // 1000, 10 * rate // 1000
    count = max(0, (len(x) - length) // hop + 1)
    idx = np.arange(length)[None, :] + hop * np.arange(count)[:, None]
    return x[idx] * np.hamming(length)[None, :], hop, length


def cepstra(x, rate):
    frames, hop, length = frames_of(x, rate)
    nfft = 1 << int(np.ceil(np.log2(length)))
    power = np.abs(np.fft.rfft(frames, nfft, axis=1)) ** 2
    fb = mel_filters(rate, nfft)
    # Bands are floored at what white noise of 1 LSB RMS puts into them (below the rounding noise
    # every 16-bit decode carries), so an empty band above a codec's bandwidth stays finite.
    floor = fb.sum(axis=1) * np.sum(np.hamming(length) ** 2)
    logmel = 0.5 * np.log(np.maximum(power @ fb.T, floor[None, :]))
    return scipy.fft.dct(logmel, type=2, norm="ortho", axis=1)[:, 1:13], np.sum(frames * frames, axis=1), hop, length


def mcd(ref, dec, rate, mask_path):
    delay = align(ref, dec, rate)
    r, d = shifted(ref, dec, delay)
    cr, energy, hop, length = cepstra(r, rate)
    cd, _, _, _ = cepstra(d, rate)
    level = 10 * np.log10(energy + 1.0)
    speech = level >= level.max() - 40.0
    per = (10.0 / np.log(10.0)) * np.sqrt(2.0 * np.sum((cr - cd) ** 2, axis=1))
    out = f"mcd {per[speech].mean():.4f} frames {int(speech.sum())} delay {delay}"
    if mask_path:
        centre_ms = (np.arange(len(per)) * hop + length / 2) * 1000.0 / rate - (min(delay, 0) * 1000.0 / rate)
        hit = np.zeros(len(per), dtype=bool)
        for line in open(mask_path):
            if line.strip():
                a, b = (float(v) for v in line.split())
                hit |= (centre_ms >= a) & (centre_ms < b)
        sel = hit & speech
        out += f" masked {per[sel].mean() if sel.any() else 0.0:.4f} maskedframes {int(sel.sum())}"
    return out


def words(text):
    return re.sub(r"[^a-z' ]+", " ", text.lower()).split()


def edit_distance(ref, hyp):
    """Word-level Levenshtein distance: the fewest substitutions, deletions and insertions."""
    row = list(range(len(hyp) + 1))
    for i in range(1, len(ref) + 1):
        prev, row[0] = row[0], i
        for j in range(1, len(hyp) + 1):
            cur = min(row[j] + 1, row[j - 1] + 1, prev + (ref[i - 1] != hyp[j - 1]))
            prev, row[j] = row[j], cur
    return row[len(hyp)]


def recognise(cache, segments):
    """Hypothesis text of each 16 kHz segment (int16 arrays), from the cache or pocketsphinx."""
    store = os.path.join(cache, "asr")
    os.makedirs(store, exist_ok=True)
    keys = [hashlib.sha256(s.astype("<i2").tobytes()).hexdigest()[:24] for s in segments]
    missing = sorted({k for k in keys if not os.path.exists(os.path.join(store, k + ".txt"))})
    if missing:
        by_key = dict(zip(keys, segments))
        work = tempfile.mkdtemp(prefix=".asr-", dir=cache)
        try:
            for k in missing:
                by_key[k].astype("<i2").tofile(os.path.join(work, k + ".raw"))
            chunks = [missing[i::ASR_WORKERS] for i in range(ASR_WORKERS) if missing[i::ASR_WORKERS]]

            def run(ci):
                ctl, hyp = os.path.join(work, f"ctl{ci}"), os.path.join(work, f"hyp{ci}")
                with open(ctl, "w") as f:
                    f.write("\n".join(chunks[ci]) + "\n")
                subprocess.run(["pocketsphinx_batch", "-adcin", "yes", "-adchdr", "0", "-input_endian", "little",
                                "-samprate", str(ASR_RATE), "-cepdir", work, "-cepext", ".raw", "-ctl", ctl,
                                "-hyp", hyp], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                found = {}
                for line in open(hyp):
                    m = re.match(r"^(.*?)\s*\((\S+)\s+-?\d+\)\s*$", line)
                    if m:
                        found[m.group(2)] = m.group(1)
                for k in chunks[ci]:
                    with open(os.path.join(work, k + ".txt"), "w") as f:
                        f.write(found.get(k, "") + "\n")
                    os.replace(os.path.join(work, k + ".txt"), os.path.join(store, k + ".txt"))

            with ThreadPoolExecutor(max_workers=len(chunks)) as pool:
                list(pool.map(run, range(len(chunks))))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return [open(os.path.join(store, k + ".txt")).read().strip() for k in keys]


def wer_segments(rate, speech, dec_path, count):
    ref = load(os.path.join(speech, f"{rate}.raw"))
    dec = load(dec_path)
    delay = align(ref, dec, rate)
    texts, segments = [], []
    for line in open(os.path.join(speech, "sentences.txt")).read().splitlines()[:count]:
        start_ms, dur_ms, text = line.split(" ", 2)
        a = (int(start_ms) - CUT_MARGIN_MS) * rate // 1000 + delay
        b = (int(start_ms) + int(dur_ms) + CUT_MARGIN_MS) * rate // 1000 + delay
        seg = np.zeros(b - a)
        lo, hi = max(a, 0), min(b, len(dec))
        seg[lo - a:hi - a] = dec[lo:hi]
        if rate != ASR_RATE:
            g = np.gcd(rate, ASR_RATE)
            seg = sig.resample_poly(seg, ASR_RATE // g, rate // g)
        segments.append(np.clip(np.round(seg), -32768, 32767))
        texts.append(text)
    return texts, segments, delay


def evaluate(cache, jobs_path):
    jobs = [line.split() for line in open(jobs_path).read().splitlines() if line.strip()]
    results = {}
    wer_jobs = []
    for job in jobs:
        kind, name, rate = job[0], job[1], int(job[2])
        if kind == "mcd":
            results[name] = mcd(load(job[3]), load(job[4]), rate, job[5] if len(job) > 5 else None)
        elif kind == "wer":
            wer_jobs.append((name,) + wer_segments(rate, job[3], job[4], int(job[5])))
        else:
            raise SystemExit(f"unknown job {kind}")
    # One recognition pass over every job's sentences keeps the recogniser's workers busy.
    all_segments = [s for _, _, segs, _ in wer_jobs for s in segs]
    hyps = iter(recognise(cache, all_segments))
    for name, texts, segs, delay in wer_jobs:
        errors = total = 0
        for text in texts:
            ref = words(text)
            errors += edit_distance(ref, words(next(hyps)))
            total += len(ref)
        results[name] = f"wer {100.0 * errors / total:.2f} words {total} errors {errors} delay {delay}"
    for job in jobs:
        print(job[1], results[job[1]])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=("speech", "evaluate"))
    ap.add_argument("--cache", required=True)
    ap.add_argument("jobs", nargs="?")
    a = ap.parse_intermixed_args()
    cache = os.path.abspath(a.cache)
    if a.command == "speech":
        print(cached_folder(cache, f"sentences-{speech_key()}", build_speech))
    else:
        evaluate(cache, a.jobs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
