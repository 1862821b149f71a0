#!/usr/bin/env python3
"""Runs one Google Benchmark binary and prints ours beside the anchor.

Benchmarks come in pairs named Ours_<case> and Anchor_<case> (arguments after a slash are kept
as part of the case). Each pair prints one line: our time, the anchor's time and ours/anchor.
Benchmarks measured in real time (UseRealTime, "/real_time" in the name) or timed by hand
(UseManualTime, "/manual_time") are compared by that time, the others by CPU time. Benchmarks without a partner, and user counters, are printed as they
are. A benchmark registered with repetitions is compared by the median of its repetitions.
"""
import json
import subprocess
import sys


def median_of_repetitions(runs):
    """One entry per benchmark: a benchmark run with repetitions is given the median of its times,
    which a busy machine disturbs far less than a single run."""
    groups = {}
    order = []
    for b in runs:
        if b["name"] not in groups:
            groups[b["name"]] = []
            order.append(b["name"])
        groups[b["name"]].append(b)
    merged = []
    for name in order:
        reps = groups[name]
        first = dict(reps[0])
        if len(reps) > 1:
            for clock in ("real_time", "cpu_time"):
                times = sorted(r[clock] for r in reps)
                mid = len(times) // 2
                first[clock] = times[mid] if len(times) % 2 else (times[mid - 1] + times[mid]) / 2
        merged.append(first)
    return merged


def main():
    binary = sys.argv[1]
    extra = sys.argv[2:]
    out = subprocess.run([binary, "--benchmark_format=json"] + extra,
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    runs = median_of_repetitions(runs)
    by_name = {b["name"]: b for b in runs}
    done = set()
    skip = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
            "time_unit"}
    for b in runs:
        name = b["name"]
        if name in done:
            continue
        # An anchor that came first (interleaved repetitions) is printed with its partner.
        if name.startswith("Anchor_") and "Ours_" + name[len("Anchor_"):] in by_name:
            continue
        if name.startswith("Ours_"):
            case = name[len("Ours_"):]
            anchor = by_name.get("Anchor_" + case)
            if anchor:
                clock = "real_time" if "/real_time" in name or "/manual_time" in name else "cpu_time"
                ours_t, anc_t = b[clock], anchor[clock]
                unit = b["time_unit"]
                ratio = ours_t / anc_t if anc_t else float("inf")
                print(f"{case:50s} ours {ours_t:12.1f} {unit}  anchor {anc_t:12.1f} {anchor['time_unit']}"
                      f"  ratio {ratio:6.2f}")
                for k in b:
                    if k not in skip and isinstance(b[k], (int, float)) and k in anchor:
                        r = b[k] / anchor[k] if anchor[k] else float("inf")
                        print(f"{'  ' + k:50s} ours {b[k]:12.3f}     anchor {anchor[k]:12.3f}     ratio {r:6.2f}")
                done.update({name, anchor["name"]})
                continue
        clock = "real_time" if "/real_time" in name or "/manual_time" in name else "cpu_time"
        print(f"{name:50s} {b[clock]:12.1f} {b['time_unit']}" + (f"  {b['label']}" if b.get("label") else ""))
        for k in b:
            if k not in skip and isinstance(b[k], (int, float)):
                print(f"{'  ' + k:50s} {b[k]:12.3f}")
        done.add(name)


if __name__ == "__main__":
    main()
