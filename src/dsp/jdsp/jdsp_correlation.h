// jdsp_correlation.h: correlation measures of 16-bit signals shared by pitch analysis, the echo
// canceller's node and the voice effects.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

// Normalised correlation of x with itself `lag` samples earlier over n samples:
// sum x[i]*x[i-lag] / sqrt(sum x[i]^2 * sum x[i-lag]^2). Reads the `lag` samples before x.
// Zero energy gives a non-finite value, which loses every strict comparison of the caller.
float KYZ_JDSP_NCCF(const int16_t* x, int lag, int n);

// Pearson correlation of two sequences of n samples (population statistics, single precision):
// covariance / (sqrt(var(x) * var(y)) + 1e-10). 0 for n below 1.
float KYZ_JDSP_rXY(const int16_t* x, const int16_t* y, int n);

}  // extern "C"
