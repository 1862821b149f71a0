// spl_vector.h: fixed-point vector operations of the echo canceller: shifts, scaling with and
// without saturation, scaled sums, cross-correlation and the integer square root. Results are
// truncated (the shifted value taken modulo the output width) unless a comment says saturated.
// A shift count of s > 0 shifts right by s, s < 0 left by -s.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

void PyxoWebRtcSpl_VectorBitShiftW16(int16_t* out, int n, const int16_t* in, int s);
void PyxoWebRtcSpl_VectorBitShiftW32(int32_t* out, int n, const int32_t* in, int s);
// 32-bit in, shifted, saturated to 16 bits.
void PyxoWebRtcSpl_VectorBitShiftW32ToW16(int16_t* out, int n, const int32_t* in, int s);
// out = (in * gain) >> s.
void PyxoWebRtcSpl_ScaleVector(const int16_t* in, int16_t* out, int16_t gain, int n, int s);
// The same, saturated to 16 bits.
void PyxoWebRtcSpl_ScaleVectorWithSat(const int16_t* in, int16_t* out, int16_t gain, int n, int s);
// out = (in1 * g1 >> s1) + (in2 * g2 >> s2).
void PyxoWebRtcSpl_ScaleAndAddVectors(const int16_t* in1, int16_t g1, int s1, const int16_t* in2, int16_t g2,
                                      int s2, int16_t* out, int n);
// out = (in1 * g1 + in2 * g2 + 2^(s-1)) >> s; -1 for null vectors, n < 1 or s < 0, else 0.
int PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC(const int16_t* in1, int16_t g1, const int16_t* in2, int16_t g2,
                                               int s, int16_t* out, int n);
// For each of `lags` lags k: out[k] = sum over i < n of (seq1[i] * seq2[k * step + i]) >> s, each
// product shifted before it is summed. seq2 must hold (lags - 1) * step + n values.
void PyxoWebRtcSpl_CrossCorrelationC(int32_t* out, const int16_t* seq1, const int16_t* seq2, int n, int lags,
                                     int s, int step);
// floor(sqrt(x)) for 0 <= x < 2^31 (bit by bit, 16 steps); 0 for a negative x.
int32_t PyxoWebRtcSpl_SqrtFloor(int32_t x);

}  // extern "C"
