// downsample_fast.h: FIR decimator of 16-bit samples (Q12 coefficients), the C form of the
// signal-processing set's down-sampler.
// Threads: stateless; callable from any thread.
#pragma once

#include <cstdint>

extern "C" {

// out[i] = sat16((2048 + sum_j coefficients[j]*in[delay + i*factor - j]) >> 12), 32767 from 2^27 up.
// Returns 0 after writing outLength samples; -1 (nothing written) when outLength or coefficientCount
// is below 1, factor is below 1, delay is below coefficientCount - 1 (a read before the input) or
// inLength is not above (outLength - 1)*factor + delay.
int PyxoWebRtcSpl_DownsampleFastC(const int16_t* in, int inLength, int16_t* out, int outLength,
                                  const int16_t* coefficients, int coefficientCount, int factor, int delay);

}  // extern "C"
