// spl_fft.h: 16-bit fixed-point transforms of the echo canceller. Complex data is interleaved
// (re, im) and transformed in place after a bit-reversal permutation. The forward transform halves
// the values at every stage (its result is the DFT divided by the length); the inverse uses block
// floating point and returns the total right shift of its result.
// Twiddles come from kSinTable1024 (spl_tables.h).
// Threads: stateless apart from the caller's data and records; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kSplMaxFftOrder = 10;

// Real-FFT record: the transform order.
struct PyxoRealFFT {
  int32_t order;
};

// Bit-reversal of 2^order complex values (orders 7 and 8 through the swap tables).
void PyxoWebRtcSpl_ComplexBitReverse(int16_t* data, int order);
// Radix-2 decimation-in time forward transform of 2^order bit-reversed values (at most 1024).
// Mode 0 truncates; mode 1 rounds (higher accuracy). 0, or -1 (data unchanged) above 1024 points.
int PyxoWebRtcSpl_ComplexFFT(int16_t* data, int order, int mode);
// The inverse; before each stage the largest magnitude decides a shift of 0, 1 or 2 (up to 13573,
// up to 27146, above). Returns the total of the shifts; -1 (data unchanged) above 1024 points.
int PyxoWebRtcSpl_ComplexIFFT(int16_t* data, int order, int mode);

// A record for orders 1 to 10 (null otherwise or without memory); free with the matching call.
PyxoRealFFT* PyxoWebRtcSpl_CreateRealFFTC(int order);
void PyxoWebRtcSpl_FreeRealFFTC(PyxoRealFFT* rec);
// 2^order real inputs to 2^order + 2 outputs: bins 0 ... N/2 as (re, im) pairs (mode 1 forward
// transform). Returns the forward transform's result; -1 for a null argument.
int PyxoWebRtcSpl_RealForwardFFTC(PyxoRealFFT* rec, const int16_t* in, int16_t* out);
// The N/2 + 1 bins to 2^order real outputs; returns the inverse's scaling (the output is the true
// result shifted right by it), -1 for a null argument.
int PyxoWebRtcSpl_RealInverseFFTC(PyxoRealFFT* rec, const int16_t* in, int16_t* out);

}  // extern "C"
