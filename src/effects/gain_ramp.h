// gain_ramp.h: a gain that moves linearly from one value to another across a block of 16-bit
// samples, so that a fade steps smoothly inside each frame rather than at frame edges.
// Threads: a plain function over the caller's buffer.
#pragma once

#include <cstdint>

namespace PX {

// Scales n samples in place: sample i by from + (to - from) * (i + 1) / n, truncated toward zero
// and kept within 16 bits.
void ApplyGainRamp(int16_t* samples, int n, float from, float to);

}  // namespace PX
