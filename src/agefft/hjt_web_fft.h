// hjt_web_fft.h: Ooura's general-purpose FFT (radix-4 form) in single precision under the age
// model's names: every table, datum and constant is a float (pi/4 is 0.7853982f).
// Table set-up: HJT_KYZ_web_rdft_init(n, ...) must have run for the size rdft transforms (or a larger
// one); cdft builds its own table when n > 4 * ip[0] (ip[0] = 0 before the first call). ip holds the
// table sizes in ip[0] and ip[1] and the bit-reversal work area from ip[2]: 2 + sqrt(n/2) integers;
// w needs n/2 floats.
// Threads: stateless; a table pair (ip, w) and the data belong to one thread at a time.
#pragma once

#include "kyz/kyz_export.h"

extern "C" {

// makewt(n/4) into w[0 ... n/4), ip[1] = n/4 and, for n >= 8, the cosine table into w[n/4 ... n/2).
KYZ_EXPORT void HJT_KYZ_web_rdft_init(int n, int* ip, float* w);
// Real DFT of n = 2^m points in place. isgn >= 0: R[k] = sum a[j] cos(2 pi jk/n), I[k] = sum a[j]
// sin(2 pi jk/n), packed a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k]; isgn < 0: the
// unscaled inverse, n/2 times the signal. Never builds its tables.
KYZ_EXPORT void HJT_KYZ_web_rdft(int n, int isgn, float* a, int* ip, float* w);
// Complex DFT of n/2 interleaved points in place, unscaled: isgn >= 0 with e^(+2 pi i jk/(n/2)),
// isgn < 0 with e^(-2 pi i jk/(n/2)).
KYZ_EXPORT void HJT_KYZ_web_cdft(int n, int isgn, float* a, int* ip, float* w);

// The package's steps: makewt builds the twiddle table of nw/2 complex values (kept in bit-reversed
// order); bitrv2 reverses the order of n/2 complex values, ip being the work area (the package
// passes ip + 2); cftfsub (positive exponent) and cftbsub (its conjugate) are the butterflies over
// bit-reversed data with the table built for exactly n; cft1st and cftmdl (for the quarter span l, in
// floats) are their first and middle radix-4 stages.
KYZ_EXPORT void HJT_KYZ_web_makewt(int nw, int* ip, float* w);
KYZ_EXPORT void HJT_KYZ_web_bitrv2(int n, int* ip, float* a);
KYZ_EXPORT void HJT_KYZ_web_cftfsub(int n, float* a, float* w);
KYZ_EXPORT void HJT_KYZ_web_cftbsub(int n, float* a, float* w);
KYZ_EXPORT void HJT_KYZ_web_cft1st(int n, float* a, float* w);
KYZ_EXPORT void HJT_KYZ_web_cftmdl(int n, int l, float* a, float* w);

}  // extern "C"
