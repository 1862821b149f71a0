// section_cascade.h: one sample through a cascade of second-order sections in direct form I, shared by
// the block filters and the resampler. Internal to the library.
// History layout per section s: hx[3s] the current input, hx[3s+1], hx[3s+2] the two before it; hy[3s+1],
// hy[3s+2] the last two outputs.
#pragma once

#include <cmath>

namespace kyz_dsp {

constexpr float kCascadeFlushBelow = 1e-6f;

inline float CascadeSample(const float* b, const float* a, int sections, float x, float* hx, float* hy) {
  for (int s = 0; s < sections; ++s) {
    const float* bs = b + 3 * s;
    const float* as = a + 3 * s;
    float* px = hx + 3 * s;
    float* py = hy + 3 * s;
    px[0] = x;
    float y = bs[0] * x + bs[1] * px[1] - as[1] * py[1] + bs[2] * px[2] - as[2] * py[2];
    if (std::fabs(y) < kCascadeFlushBelow) y = 0.0f;
    px[2] = px[1];
    py[2] = py[1];
    px[1] = px[0];
    py[1] = y;
    x = y;
  }
  return x;
}

}  // namespace kyz_dsp
