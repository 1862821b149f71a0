// hjt_jdsp_fft.h: the age model library's radix-2 family: an in-place real FFT and its inverse
// (Sorensen, Jones, Heideman and Burrus, 1987), the Hilbert transform on them, table-driven forms,
// a complex radix-2 FFT and a direct DFT in double precision, and spectrum helpers.
//
// Half-complex layout of n floats, X[k] = sum_j x[j] e^(-2 pi i jk/n) unscaled: x[k] = Re X[k] for
// 0 <= k <= n/2, x[n-k] = Im X[k] for 0 < k < n/2.
// Sizes are powers of two: the real pair and the Hilbert transform 2 to 524288, the forward table
// pair up to 262144, the inverse table pair up to 524288, the complex FFT 2 to 32768. Other sizes
// are outside the contract (the transforms then leave the data as it is).
// Threads: stateless; a table state is written by its Calcu and only read by the Runs, which may run
// concurrently on distinct data.
#pragma once

#include "kyz/kyz_export.h"

extern "C" {

// Table states are float arrays the caller owns (tens of megabytes: allocate them on the heap).
// Forward: element 0 holds log2 n as a 32-bit integer; for the stage of half-length h = 2^s the
// cosines cos(2 pi j/4h), j = 1 ... h-1, start at element 131074 + 65536 s, the sines at element
// 1507330 + 65536 s.
constexpr int HJT_KYZ_RFFT_STATE_FLOATS = 1 + 2 * 21 * 65536;
// Inverse: element 0 holds log2 n; four tables per stage (cosine, sine, cosine and sine of the triple
// angle) start at elements 65538, 1441794, 2818050 and 4194306, each advanced by 65536 per stage;
// element 5505025 holds 1/sqrt(2) (0.70710677).
constexpr int HJT_KYZ_IRFFT_STATE_FLOATS = 1 + 4 * 21 * 65536 + 1;

// Forward real FFT in place, half-complex result, twiddles computed per butterfly.
KYZ_EXPORT void HJT_KYZ_jdsprfft(float* x, int n);
// Inverse of a half-complex input in place (split radix), each output divided by n.
KYZ_EXPORT void HJT_KYZ_jdspirfft(float* x, int n);
// Hilbert transform in place: bins 0 < k < n/2 times -i, bins 0 and n/2 cleared (a cosine becomes
// the sine of the same frequency).
KYZ_EXPORT void HJT_KYZ_jdsphilbtf(float* x, int n);

// Fill a forward state for size n; the Run then gives the result of HJT_KYZ_jdsprfft.
KYZ_EXPORT void HJT_KYZ_rfftCalcu_API(float* state, int n);
KYZ_EXPORT void HJT_KYZ_rfftRun_API(const float* state, float* x, int n);
// Fill an inverse state; the Run gives the result of HJT_KYZ_jdspirfft up to rounding.
KYZ_EXPORT void HJT_KYZ_irfftCalcu_API(float* state, int n);
KYZ_EXPORT void HJT_KYZ_irfftRun_API(const float* state, float* x, int n);

// Half-complex to split arrays of bins 0 ... n/2 (im[0] = im[n/2] = 0).
KYZ_EXPORT void HJT_KYZ_rfftouttoXk_N2(float* re, float* im, const float* x, int n);
// The same, then the upper half mirrored up to bin n-1.
KYZ_EXPORT void HJT_KYZ_rfftouttoXk(float* re, float* im, const float* x, int n);
// Split arrays of bins 0 ... n/2 to the half-complex layout.
KYZ_EXPORT void HJT_KYZ_Xk_N2toirfftin(float* x, const float* re, const float* im, int n);
// Bin-wise complex product of two half-complex spectra; out distinct from a and b.
KYZ_EXPORT void HJT_KYZ_rfftmut(float* out, const float* a, const float* b, int n);
// The same for two packed spectra of the real-FFT wrapper (hjt_pyxo_real_fft.h).
KYZ_EXPORT void HJT_KYZ_rfftmut2(float* out, const float* a, const float* b, int n);

// In-place complex radix-2 FFT: sign 1 uses e^(-i...), sign -1 e^(+i...) and divides by n.
KYZ_EXPORT void HJT_KYZ_jdspfft(double* re, double* im, int n, int sign);
// Direct O(n^2) DFT with the same sign rule and scaling; outputs distinct from inputs.
KYZ_EXPORT void HJT_KYZ_dft(const double* reIn, const double* imIn, double* reOut, double* imOut, int n,
                            int sign);

}  // extern "C"
