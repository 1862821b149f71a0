// aec_rdft.h: the 128-point real FFT of the adaptive echo filter, in place on 128 floats. Packing:
// a[0] = R(0), a[1] = R(64), a[2k], a[2k+1] = R(k), I(k), where R + iI is the positive-exponent
// transform (the ordinary spectrum is R - iI). The inverse returns 64 times the input signal.
// The butterflies are reached through dispatch slots, so other versions of the same stages can be
// installed; pyxo_aec_rdft_init fills the tables and the slots with the C versions.
// Threads: pyxo_aec_rdft_init runs once (a once-guard); afterwards the tables and slots are only
// read, and the transforms may run on any thread on the caller's data.
#pragma once

extern "C" {

constexpr int kAecRdftLength = 128;

typedef void (*rft_sub_128_t)(float* a);

extern rft_sub_128_t pyxo_cft1st_128;
extern rft_sub_128_t pyxo_cftmdl_128;
extern rft_sub_128_t pyxo_rftfsub_128;
extern rft_sub_128_t pyxo_rftbsub_128;

// Twiddle tables: 32 cosine/sine entries then 32 cosine entries (multiples of 2 pi / 128).
extern float pyxo_rdft_w[64];

void pyxo_aec_rdft_init();
void pyxo_aec_rdft_forward_128(float* a);
void pyxo_aec_rdft_inverse_128(float* a);

void bitrv2_128(float* a);
void pyxo_cft1st_128_C(float* a);
void pyxo_cftmdl_128_C(float* a);
void pyxo_rftfsub_128_C(float* a);
void pyxo_rftbsub_128_C(float* a);

// n must be 128 (else -1): initialises the tables.
int aec_fft_init(int n);
// n must be 128 (else -1): out = in / 128, then the forward transform; 0.
int aec_fft(const float* in, float* out, int n);
// n must be 128 (else -1): out = 2 in, then the inverse (so aec_ifft(aec_fft(x)) = x); 0.
int aec_ifft(const float* in, float* out, int n);

}  // extern "C"
