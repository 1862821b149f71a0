// spl_extremes.h: largest and smallest values of 16- and 32-bit vectors and where they first occur.
// A null vector or a length below 1 gives the value named in each comment.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

// Largest magnitude, at most 32767 (-32768 counts as 32767); -1 for no data.
int16_t PyxoWebRtcSpl_MaxAbsValueW16C(const int16_t* vector, int length);
// Largest magnitude, at most 2147483647; -1 for no data.
int32_t PyxoWebRtcSpl_MaxAbsValueW32C(const int32_t* vector, int length);
// Largest value; -32768 / -2147483648 for no data.
int16_t PyxoWebRtcSpl_MaxValueW16C(const int16_t* vector, int length);
int32_t PyxoWebRtcSpl_MaxValueW32C(const int32_t* vector, int length);
// Smallest value; 32767 / 2147483647 for no data.
int16_t PyxoWebRtcSpl_MinValueW16C(const int16_t* vector, int length);
int32_t PyxoWebRtcSpl_MinValueW32C(const int32_t* vector, int length);
// Index of the first occurrence of the extreme; -1 for no data.
int PyxoWebRtcSpl_MaxAbsIndexW16(const int16_t* vector, int length);
int PyxoWebRtcSpl_MaxIndexW16(const int16_t* vector, int length);
int PyxoWebRtcSpl_MaxIndexW32(const int32_t* vector, int length);
int PyxoWebRtcSpl_MinIndexW16(const int16_t* vector, int length);
int PyxoWebRtcSpl_MinIndexW32(const int32_t* vector, int length);

}  // extern "C"
