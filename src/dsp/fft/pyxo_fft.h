// pyxo_fft.h: double-precision transform handles: pyxo_fft (real, power-of-two length), pyxo_kft (real,
// any length) and pyxo_cdft (complex, power-of-two length).
// Spectrum of a real signal: n/2 + 1 bins of two doubles (real first), bin k = sum x(j) e^(-2 pi i jk/n),
// unscaled; bin 0 and, for even n, bin n/2 are real (their imaginary part is ignored on input). The
// inverses include 1/n. Complex data are n interleaved (real, imaginary) pairs, transformed in place.
// Threads: a handle belongs to one thread at a time (its work buffers are scratch); handles are
// independent. The transforms check nothing: pass the handle's own length of data.
#pragma once

#include <cstdint>

#include "dsp/fft/fftpack_drft.h"

extern "C" {

struct pyxo_fft_handle {
  int32_t n;     // a power of two, at least 2
  int32_t bins;  // n/2 + 1
  double* work;  // n: copy of each forward input
  int32_t* ip;   // ceil(sqrt(n)) + 2: bit-reversal work area
  double* w;     // n/2: cosine/sine table
};

struct pyxo_cdft_handle {
  int32_t n;    // complex points, a power of two
  int32_t* ip;  // ceil(sqrt(n)) + 2
  double* w;    // n/2
};

// A handle with its tables built, or null when n is not a power of two of at least 2 or memory runs out.
pyxo_fft_handle* pyxo_fft_open(int n);
void pyxo_fft_close(pyxo_fft_handle* h);
// Forward: n doubles in, n/2 + 1 bins out; the input is untouched.
void pyxo_fft(pyxo_fft_handle* h, const double* x, double* X);
// Inverse, scaled: n/2 + 1 bins in (untouched), n doubles out.
void pyxo_ifft(pyxo_fft_handle* h, const double* X, double* y);

// A handle of any length of at least 1, or null.
pyxo_kft_handle* pyxo_kft_open(int n);
void pyxo_kft_close(pyxo_kft_handle* h);
void pyxo_kft(pyxo_kft_handle* h, const double* x, double* X);
void pyxo_ikft(pyxo_kft_handle* h, const double* X, double* y);
// Forward into FFTPACK's packed order, and its scaled inverse; y may be x.
void pyxo_kft2(pyxo_kft_handle* h, const double* x, double* y);
void pyxo_ikft2(pyxo_kft_handle* h, const double* x, double* y);

// A handle of n complex points (a power of two of at least 1), or null. Tables are built by the first
// transform.
pyxo_cdft_handle* pyxo_cdft_open(int n);
void pyxo_cdft_close(pyxo_cdft_handle* h);
// sum conj(z(j)) e^(-2 pi i jk/n): the ordinary DFT for real input.
void pyxo_cdft_fft(pyxo_cdft_handle* h, double* z);
// The inverse of pyxo_cdft_fft, scaled by 1/n.
void pyxo_cdft_ifft(pyxo_cdft_handle* h, double* z);

}  // extern "C"
