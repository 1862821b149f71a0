// linear_prediction.h: linear-prediction fits in double precision (Levinson-Durbin and Burg).
// Threads: stateless; callable from any thread. KYZ_seek_ar_burg allocates its error arrays per call
// (BurgFit takes them from the caller).
#pragma once

extern "C" {

// Predictor of A(z) = 1 + sum a[k] z^-k from the autocorrelation r[0..p]: a[0] = 1, a[1..p]; *err is
// the final prediction-error power. Orders 1 to 999; other orders write nothing.
void KYZ_durbin(const double* r, int p, double* a, double* err);

// Autocorrelation of x[0..n) with white-noise correction and a Gaussian lag window, then KYZ_durbin.
void KYZ_seek_ar_LevinsonDurbin(const double* x, int n, int p, double* a, double* err);

// Burg's method: a[0] = 1, a[1..p]; *err the final error power. Orders 1 to 50, signals of at most
// 15000 samples and an order below the signal length; otherwise (or when memory runs out) nothing is
// written.
void KYZ_seek_ar_burg(const double* x, int n, int p, double* a, double* err);

}  // extern "C"

namespace kyz_dsp {

constexpr int kBurgMaxOrder = 50;
constexpr int kBurgMaxSamples = 15000;

// KYZ_seek_ar_burg in the caller's memory, for code that must not allocate: work holds 2n doubles, and x
// may be work itself (the signal in its first n values). The same limits; false when nothing was written.
bool BurgFit(const double* x, int n, int p, double* a, double* err, double* work);

}  // namespace kyz_dsp
