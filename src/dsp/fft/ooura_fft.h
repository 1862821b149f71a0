// ooura_fft.h: Ooura's general-purpose FFT package (radix-4 form) in double precision, with its
// published calling forms. ip[0] = 0 before the first call with a table; tables are then built on
// demand and serve the same or smaller lengths afterwards.
// Threads: stateless; a table pair (ip, w) and the data belong to one thread at a time.
#pragma once

extern "C" {

// Real DFT of n = 2^m points: isgn >= 0 forward into a[0] = R(0), a[1] = R(n/2), a[2k] = R(k),
// a[2k+1] = I(k) (R + iI is the positive-exponent transform); isgn < 0 the inverse, n/2 times the
// signal. ip: 2 + sqrt(n/2) integers; w: n/2 doubles.
void rdft(int n, int isgn, double* a, int* ip, double* w);
// Complex DFT of n/2 interleaved points in place: isgn >= 0 positive exponent, isgn < 0 negative,
// both unscaled. ip: 2 + sqrt(n/2); w: n/4.
void cdft(int n, int isgn, double* a, int* ip, double* w);
// isgn < 0: C[k] = sum a[j] cos(pi (j+1/2) k / n) (type II); isgn >= 0: C[k] = sum a[j] cos(pi j
// (k+1/2) / n) (unscaled type III). ip: 2 + sqrt(n/2); w: 5n/4.
void ddct(int n, int isgn, double* a, int* ip, double* w);
// isgn < 0: S[k] = sum a[j] sin(pi (j+1/2) k / n), 0 < k <= n, with S[n] in a[0] (type II);
// isgn >= 0: S[k] = sum_{j=1..n} A[j] sin(pi j (k+1/2) / n), A[n] read from a[0] (type III).
void ddst(int n, int isgn, double* a, int* ip, double* w);
// C[k] = sum_{j=0..n} a[j] cos(pi j k / n), 0 <= k <= n (type I); t: n/2 + 1 doubles of work.
// ip: 2 + sqrt(n/4); w: 5n/8.
void dfct(int n, double* a, double* t, int* ip, double* w);
// S[k] = sum_{j=1..n-1} a[j] sin(pi j k / n), 0 < k < n (type I); t: n/2 doubles of work.
void dfst(int n, double* a, double* t, int* ip, double* w);

// The package's steps. The complex steps take the table built for exactly their length n.
void makewt(int nw, int* ip, double* w);
void makect(int nc, int* ip, double* c);
void bitrv2(int n, int* ip, double* a);
void bitrv2conj(int n, int* ip, double* a);
void cftfsub(int n, double* a, double* w);
void cftbsub(int n, double* a, double* w);
void cft1st(int n, double* a, double* w);
void cftmdl(int n, int l, double* a, double* w);
void rftfsub(int n, double* a, int nc, double* c);
void rftbsub(int n, double* a, int nc, double* c);
void dctsub(int n, double* a, int nc, double* c);
void dstsub(int n, double* a, int nc, double* c);

}  // extern "C"
