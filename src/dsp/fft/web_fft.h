// web_fft.h: Ooura's real and complex DFT in single precision with an explicit table set-up, for the
// frame-rate spectral code (echo canceller, noise suppressor, fingerprints, long FIR).
// Threads: stateless; a table pair (ip, w) and the data belong to one thread at a time.
#pragma once

extern "C" {

// Builds the tables for length n: the cosine/sine table of n/4 entries (when n/4 > 2) followed by the
// cosine table of n/4 entries (n >= 8); ip[0] = ip[1] = n/4.
void KYZ_web_rdft_init(int n, int* ip, float* w);
// Ooura's rdft in single precision, in place (packing of rdft); never builds tables.
void KYZ_web_rdft(int n, int isgn, float* a, int* ip, float* w);
// Ooura's cdft in single precision, in place; builds its table when ip[0] is too small for n.
void KYZ_web_cdft(int n, int isgn, float* a, int* ip, float* w);

// The single-precision steps; the complex steps take the table built for exactly their length.
void web_makewt(int nw, int* ip, float* w);
void web_bitrv2(int n, int* ip, float* a);
void web_cftfsub(int n, float* a, float* w);
void web_cftbsub(int n, float* a, float* w);
void web_cft1st(int n, float* a, float* w);
void web_cftmdl(int n, int l, float* a, float* w);

}  // extern "C"
