// self_correlation.h: self-correlation helpers and a silence test of 16-bit blocks, used by the
// engine's time-scaling code.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

// sum x[offset1+i] * x[offset2+i] over i < length; 0 for length 0.
float cross_correlation_self(const int16_t* x, int offset1, int offset2, int length);
// The same over i = 0, step, 2 step, ... < length (a step below 1 counts as 1).
float cross_correlation_subsampled_self(const int16_t* x, int offset1, int offset2, int length, int step);
// c / norm over the subsampled indices, with *norm = max(sqrt(e1 * e2), 1).
float normalized_cross_correlation_self(const int16_t* x, int offset1, int offset2, int length, int step,
                                        float* norm);
// 1 when every segment of n/parts samples (and the tail) stays at or below -65 dBFS, or the block is
// empty; else 0. parts below 1 answer 0 at once.
int isSilence(const int16_t* x, int n, int parts);

}  // extern "C"
