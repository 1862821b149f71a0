#include "effects/gain_ramp.h"

namespace PX {

void ApplyGainRamp(int16_t* samples, int n, float from, float to) {
  if (!samples || n < 1) return;
  const float step = (to - from) / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const float gain = from + step * static_cast<float>(i + 1);
    float v = static_cast<float>(samples[i]) * gain;
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    samples[i] = static_cast<int16_t>(v);
  }
}

}  // namespace PX
