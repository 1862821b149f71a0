// rnn_fft.h: the mixed-radix complex FFT of the recurrent-network suppressor (radices 2, 3, 4 and 5,
// input scattered through a digit-reversal table, forward transform scaled by 1/n).
// Threads: a state is built once and then only read; transforms of one state may run in parallel.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr int kRnnFftMaxSize = 320;
constexpr int kRnnFftMaxFactors = 8;

struct rnn_fft_cpx {
  float r;
  float i;
};

struct RnnFftState {
  int32_t nfft;
  float scale;                             // 1/nfft
  int16_t factors[2 * kRnnFftMaxFactors];  // radix, then the stage's length / radix, per stage
  int16_t bitrev[kRnnFftMaxSize];          // input index -> position in the scattered order
  rnn_fft_cpx twiddles[kRnnFftMaxSize];    // exp(-2 pi i k / nfft)
};

// 0 after building factors, twiddles and the digit-reversal table for nfft (2 to 320); -1 when nfft
// is out of range or has a prime factor above 5 (the state is then unusable).
int rnn_fft_init(RnnFftState* st, int nfft);
// out = (1/nfft) * sum_j in[j] exp(-2 pi i j k / nfft); in and out must be distinct.
void rnn_fft(const RnnFftState* st, const rnn_fft_cpx* in, rnn_fft_cpx* out);
// Fills f with the scattered position of every input index (called with Fout 0, fstride 1,
// in_stride 1 and the state's factors).
void compute_bitrev_table(int Fout, int16_t* f, size_t fstride, int in_stride, const int16_t* factors);

}  // extern "C"
