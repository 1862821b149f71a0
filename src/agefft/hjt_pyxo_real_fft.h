// hjt_pyxo_real_fft.h: the age model's real-FFT wrapper over the single-precision Ooura transform,
// and converters between its packed spectrum and split arrays. Exported for outside callers; the age
// model itself transforms 512-point frames.
//
// Spectrum of n real samples, X[k] = sum_j x[j] e^(-2 pi i jk/n):
//   packed (the transforms' output, n floats): a[0] = Re X[0], a[1] = Re X[n/2], and for
//   1 <= k < n/2: a[2k] = Re X[k], a[2k+1] = sum_j x[j] sin(2 pi jk/n) = -Im X[k];
//   split: re and im in two arrays, bins 0 ... n/2 or all n bins.
// Threads: a state belongs to one thread at a time; the converters are stateless.
#pragma once

#include "kyz/kyz_export.h"

#include <cstdint>

extern "C" {

constexpr int HJT_KYZ_PYXO_RealFFT_MaxSize = 32768;

// One record type serves every size; it holds the tables of the largest (about 160 KB).
struct HJT_KYZ_PYXO_RealFFT_State {
  int32_t n;         // a power of two from 2 to 32768
  int32_t ip[8192];  // ip[0], ip[1]: table sizes; the rest is bit-reversal work area
  float w[32768];    // n/4 twiddles, then n/4 cosines
  float scale;       // 2/n, applied before the inverse
};
static_assert(sizeof(HJT_KYZ_PYXO_RealFFT_State) == 4 + 4 * 8192 + 4 * 32768 + 4,
              "record layout is part of the exported interface");

// 0 after storing n and the scale 1/(n>>1) and building the tables; -1 (state untouched) unless n is
// a power of two from 2 to 32768, or for a null state.
KYZ_EXPORT int HJT_KYZ_PYXO_RealFFT_Init(HJT_KYZ_PYXO_RealFFT_State* state, int n);
// Copies n samples from in to out and transforms out forward into the packed spectrum, unscaled.
// -1, with nothing touched, when n is not the state's size (or a pointer is null).
KYZ_EXPORT int HJT_KYZ_PYXO_RealFFT_Run(HJT_KYZ_PYXO_RealFFT_State* state, const float* in, float* out,
                                        int n);
// The same in place.
KYZ_EXPORT int HJT_KYZ_PYXO_RealFFT_Run2(HJT_KYZ_PYXO_RealFFT_State* state, float* data, int n);
// out = in * 2/n, then the inverse transform of out: the inverse of a forward run returns its input.
KYZ_EXPORT int HJT_KYZ_PYXO_InverseRealFFT_Run(HJT_KYZ_PYXO_RealFFT_State* state, const float* in, float* out,
                                               int n);
KYZ_EXPORT int HJT_KYZ_PYXO_InverseRealFFT_Run2(HJT_KYZ_PYXO_RealFFT_State* state, float* data, int n);

// out[0] = a[0]^2, out[bins-1] = a[1]^2, out[k] = a[2k]^2 + a[2k+1]^2 for 0 < k < bins-1, that is
// |X[k]|^2 with bins = n/2 + 1. `unused` is not read. Fewer than 2 bins (or more than 32767) writes
// nothing.
KYZ_EXPORT void HJT_KYZ_PYXO_FFTPowerSpectrum(const float* packed, const float* unused, float* out, int bins);
// re/im of bins 0 ... n/2 with the packing's sign: im[k] = a[2k+1] (the sine sums), im[0] = im[n/2] = 0.
KYZ_EXPORT void HJT_KYZ_PYXO_FFToutToXk(float* re, float* im, const float* packed, int n);
// The exact inverse of HJT_KYZ_PYXO_FFToutToXk.
KYZ_EXPORT void HJT_KYZ_PYXO_XkToFFTout(float* packed, const float* re, const float* im, int n);
// The full n-bin spectrum X[k] with the usual sign (im[k] = -a[2k+1]), the upper half mirrored:
// re[n-k] = re[k], im[n-k] = -im[k].
KYZ_EXPORT void HJT_KYZ_PYXO_FFToutToXkN(float* re, float* im, const float* packed, int n);

}  // extern "C"
