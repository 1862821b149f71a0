// jdsp_fft.h: direct DFT and in-place radix-2 complex FFT in double precision.
// Sign +1 is the forward transform (negative exponent); -1 the inverse (positive exponent), scaled by
// 1/n.
// Threads: stateless; callable from any thread on distinct buffers.
#pragma once

extern "C" {

// X(k) = sum_j x(j) (cos t - i sign sin t), t = 2 pi j k / n; any n >= 1; outputs distinct from inputs.
// Other signs or n < 1 leave the outputs untouched.
void KYZ_dft(const double* xr, const double* xi, double* Xr, double* Xi, int n, int sign);
// In place; n a power of two from 2 to 32768 and sign +-1, otherwise the data are left untouched.
void KYZ_jdspfft(double* re, double* im, int n, int sign);

}  // extern "C"
