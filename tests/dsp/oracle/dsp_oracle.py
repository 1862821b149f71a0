"""Reference results for the DSP tests from numpy and scipy.

Reads <dir>/jobs.txt (one line per job: op, parameter count, input count) and <dir>/data.bin
(the parameters and inputs of every job as little-endian doubles, in order), writes <dir>/out.bin:
for each job its result count followed by the results, all as doubles.
"""
import sys

import numpy as np
import scipy.fft
import scipy.fftpack
import scipy.signal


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


def op_fftpack_rfft(p, x):
    return scipy.fftpack.rfft(x)


def op_dct(p, x):
    return scipy.fft.dct(x, type=int(p[0]))


def op_dst(p, x):
    return scipy.fft.dst(x, type=int(p[0]))


def op_cheby2_sos(p, x):
    order, attenuation, wn = int(p[0]), p[1], p[2]
    return scipy.signal.cheby2(order, attenuation, wn, output='sos').ravel()


def op_freqz(p, x):
    nb, na = int(p[0]), int(p[1])
    b, a, f = x[:nb], x[nb:nb + na], x[nb + na:]
    _, h = scipy.signal.freqz(b, a, worN=2 * np.pi * f)
    return interleave(h)


def op_convolve(p, x):
    la = int(p[0])
    return np.convolve(x[:la], x[la:])


def op_nccf(p, x):
    lag = int(p[0])
    now, past = x[lag:], x[:-lag] if lag else x
    return [np.dot(now, past) / np.sqrt(np.dot(now, now) * np.dot(past, past))]


def op_pearson(p, x):
    n = len(x) // 2
    return [np.corrcoef(x[:n], x[n:])[0, 1]]


OPS = {name[3:]: fn for name, fn in globals().items() if name.startswith('op_')}


def main(folder):
    data = np.fromfile(folder + '/data.bin', dtype='<f8')
    pos = 0
    results = []
    with open(folder + '/jobs.txt') as jobs:
        for line in jobs:
            op, np_, nx = line.split()
            np_, nx = int(np_), int(nx)
            params = data[pos:pos + np_]
            pos += np_
            x = data[pos:pos + nx]
            pos += nx
            results.append(np.asarray(OPS[op](params, x), dtype='<f8'))
    with open(folder + '/out.bin', 'wb') as out:
        for r in results:
            np.array([len(r)], dtype='<f8').tofile(out)
            r.tofile(out)


if __name__ == '__main__':
    main(sys.argv[1])
