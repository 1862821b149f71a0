"""Runs a module of numpy/scipy reference operations over a batch of jobs in one process.

Usage: batch_oracle.py <module file> <dir>. <dir>/jobs.txt has one line per job (op, parameter
count, input count); <dir>/data.bin holds every job's parameters and inputs as little-endian
doubles, in order. Each job calls op_<op>(params, inputs) of the module. Writes <dir>/out.bin: for
each job the result count, then the results, as doubles.

The operations several modules share live here too; a module takes them with
"from batch_oracle import ..." (this folder is on the path when this script runs).
"""
import runpy
import sys

import numpy as np


def interleave(z):
    z = np.asarray(z, dtype=complex)
    out = np.empty(2 * len(z))
    out[0::2] = z.real
    out[1::2] = z.imag
    return out


def op_rfft(p, x):
    return interleave(np.fft.rfft(x))


def op_fft(p, x):
    return interleave(np.fft.fft(x[0::2] + 1j * x[1::2]))


def load(path):
    return runpy.run_path(path)


def main(path, folder):
    ops = load(path)
    data = np.fromfile(folder + "/data.bin", dtype="<f8")
    results = []
    at = 0
    with open(folder + "/jobs.txt") as jobs:
        for line in jobs:
            op, np_, nx = line.split()
            np_, nx = int(np_), int(nx)
            params, inputs = data[at:at + np_], data[at + np_:at + np_ + nx]
            at += np_ + nx
            results.append(np.asarray(ops["op_" + op](params, inputs), dtype="<f8"))
    with open(folder + "/out.bin", "wb") as out:
        for r in results:
            np.array([len(r)], dtype="<f8").tofile(out)
            r.tofile(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
