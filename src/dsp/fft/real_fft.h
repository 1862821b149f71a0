// real_fft.h: fixed-capacity single-precision real FFT state whose transforms refuse a wrong length,
// and converters between the packed spectrum and other layouts.
// Packed spectrum of length n: a[0] = R(0), a[1] = R(n/2), a[2k] = R(k), a[2k+1] = I(k), where
// R + iI is the positive-exponent transform (the ordinary spectrum is R - iI).
// Threads: a state belongs to one thread at a time (the transforms use ip as scratch).
#pragma once

#include <cstdint>

extern "C" {

constexpr int kRealFftMaxLength = 1024;

struct KYZ_PYXO_RealFFT_State {
  int32_t n;        // a power of two from 2 to 1024
  int32_t ip[128];  // bit-reversal work area
  float w[512];     // n/4 cosine/sine entries, then n/4 cosine entries
  float scale;      // 2/n, applied before the inverse
};
static_assert(sizeof(KYZ_PYXO_RealFFT_State) == 2568, "record layout is part of the interface");

// 0 after setting length, scale and tables; -1 (state untouched) unless n is a power of two from 2 to
// 1024.
int KYZ_PYXO_RealFFT_Init(KYZ_PYXO_RealFFT_State* state, int n);
// Copies n inputs to out and transforms out forward. -1 (nothing touched) when n is not the state's.
int KYZ_PYXO_RealFFT_Run(KYZ_PYXO_RealFFT_State* state, const float* in, float* out, int n);
// Forward transform in place.
int KYZ_PYXO_RealFFT_Run2(KYZ_PYXO_RealFFT_State* state, float* data, int n);
// out[j] = in[j] * scale, then the inverse in place: forward then inverse is the identity.
int KYZ_PYXO_InverseRealFFT_Run(KYZ_PYXO_RealFFT_State* state, const float* in, float* out, int n);
int KYZ_PYXO_InverseRealFFT_Run2(KYZ_PYXO_RealFFT_State* state, float* data, int n);

// power[0] = a[0]^2, power[bins-1] = a[1]^2, power[k] = a[2k]^2 + a[2k+1]^2 (bins = n/2 + 1, 2 to
// 32767; others write nothing). reserved has no effect.
void KYZ_PYXO_FFTPowerSpectrum(const float* packed, int reserved, float* power, int bins);
// re/im of n/2 + 1 bins with the packing's sign (imaginary parts of the positive-exponent transform).
void KYZ_PYXO_FFToutToXk(float* re, float* im, const float* packed, int n);
// The inverse mapping of KYZ_PYXO_FFToutToXk.
void KYZ_PYXO_XkToFFTout(float* packed, const float* re, const float* im, int n);
// The full ordinary spectrum of n bins (negative exponent, conjugate-symmetric upper half).
void KYZ_PYXO_FFToutToXkN(float* re, float* im, const float* packed, int n);
// out = A * B bin by bin for packed spectra; out must be distinct from A and B.
void KYZ_rfftmut2(float* out, const float* A, const float* B, int n);

}  // extern "C"
