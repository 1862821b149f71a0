// rnn_pitch.h: pitch analysis of the recurrent-network suppressor (the published CELT float form):
// 2:1 down-sampling with LPC whitening, coarse-to-fine correlation search and removal of period
// doubling, with their numeric kernels.
// Threads: stateless.
#pragma once

extern "C" {

constexpr int kRnnPitchMaxLen = 1024;    // largest down-sampled buffer the search and the kernels take
constexpr int kRnnPitchMaxPeriod = 512;  // largest maximum period remove_doubling_RNN takes

float celt_inner_prod(const float* x, const float* y, int n);
// xy1 = <x, y1>, xy2 = <x, y2>.
void dual_inner_prod(const float* x, const float* y1, const float* y2, int n, float* xy1, float* xy2);
// sum[k] += sum_j x[j] y[j + k] for k = 0 ... 3 (reads y[0 ... len + 2]).
void xcorr_kernel(const float* x, const float* y, float sum[4], int len);
// xcorr[i] = <x, y + i> for i < max_pitch.
void celt_pitch_xcorr(const float* x, const float* y, float* xcorr, int len, int max_pitch);
// The two lags of largest normalised correlation xcorr^2 / energy(y window).
void find_best_pitch(const float* xcorr, const float* y, int len, int max_pitch, int* best_pitch);
// Autocorrelation ac[0 ... lag] of n samples (no window).
int _celt_autocorr_RNN(const float* x, float* ac, int lag, int n);
// Levinson-Durbin; stops once the error is 30 dB down.
void _celt_lpc_RNN(float* lpc, const float* ac, int p);
// x_lp (len / 2 samples) = x low-passed, halved in rate and whitened by a 4th-order LPC with a zero.
void pitch_downsample_RNN(const float* x, float* x_lp, int len);
// Coarse (4x) then fine (2x) correlation search of x_lp against y over max_pitch lags; *pitch is in
// the 2x-decimated domain.
void pitch_search_RNN(const float* x_lp, const float* y, int len, int max_pitch, int* pitch);
// Replaces *T0 by a sub-multiple when its correlation is strong enough; returns the pitch gain.
// x holds maxperiod / 2 samples of history before N / 2 current samples (2x-decimated).
float remove_doubling_RNN(const float* x, int maxperiod, int minperiod, int N, int* T0, int prev_period,
                          float prev_gain);

}  // extern "C"
