// jdsp_rfft.h: in-place single-precision real-valued FFT pair in the half-complex layout, the Hilbert
// transform built on it, converters to split bins and the half-complex spectrum product.
// Half-complex layout of length n: x[k] = Re X(k) for 0 <= k <= n/2, x[n-k] = Im X(k) for
// 0 < k < n/2, X the ordinary (negative-exponent) spectrum, unscaled.
// Threads: stateless; callable from any thread on distinct buffers.
#pragma once

extern "C" {

// Lengths: powers of two from 2 to 524288; other lengths leave the data untouched.
void KYZ_jdsprfft(float* x, int n);
// Inverse of a half-complex input; the result is divided by n.
void KYZ_jdspirfft(float* x, int n);
// Hilbert transform: every bin times -i, mean and Nyquist removed (a cosine becomes the sine).
void KYZ_jdsphilbtf(float* x, int n);

// re, im of bins 0 ... n/2 (im[0] = im[n/2] = 0).
void KYZ_rfftouttoXk_N2(float* re, float* im, const float* x, int n);
// The same, then the conjugate-symmetric upper half up to bin n-1.
void KYZ_rfftouttoXk(float* re, float* im, const float* x, int n);
// The inverse of KYZ_rfftouttoXk_N2.
void KYZ_Xk_N2toirfftin(float* x, const float* re, const float* im, int n);
// out = A * B bin by bin for half-complex spectra; out must be distinct from A and B.
void KYZ_rfftmut(float* out, const float* A, const float* B, int n);

}  // extern "C"
