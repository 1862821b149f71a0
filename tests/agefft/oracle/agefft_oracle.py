"""Reference results for the age model's FFT tests: numpy.fft and scipy.signal. Operations of
tests/support/batch_oracle.py.
"""
import numpy as np
import scipy.signal
from batch_oracle import interleave, op_fft, op_rfft  # noqa: F401 (operations of this module too)


def op_ifft(p, x):
    return interleave(np.fft.ifft(x[0::2] + 1j * x[1::2]))


def op_hilbert(p, x):
    return scipy.signal.hilbert(x).imag
