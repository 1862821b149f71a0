// clipping_detector.h: detector of clipped (flat-topped) peaks in a 16-bit block.
// Threads: stateless.
#pragma once

#include <cstdint>

extern "C" {

// n samples over all channels: one channel, or two interleaved (any other count is read as two).
// 0 no clipping (also for a block whose peak, or either channel's peak, stays below 9000), 1 a run
// of at least 1.36 ms of samples beyond 97.3 % of the peak, 2 a run of 2.18 ms or more.
int KYZ_ClippingDetec(const int16_t* x, int n, int channels, int rate);

}  // extern "C"
