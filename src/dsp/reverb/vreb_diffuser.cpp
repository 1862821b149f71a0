/*
 * Runs an all-pass filter over a circular line of len samples, one sample per VrebDiffuserProc
 * call.
 */
#include "dsp/reverb/vreb_diffuser.h"

#include <algorithm>
#include <cstring>

extern "C" {

int VrebDiffuserInit(VrebDiffuser_memory* d) {
  const VrebDiffuserParams p{kVrebDiffuserLine, 0.5f};
  return VrebDiffuserSet(d, &p);
}

int VrebDiffuserSet(VrebDiffuser_memory* d, const VrebDiffuserParams* p) {
  d->len = std::clamp<int32_t>(p->length, 1, kVrebDiffuserLine);
  d->idx = d->len - 1;
  d->gain = p->gain;
  std::memset(d->line, 0, sizeof d->line);
  return 0;
}

float VrebDiffuserProc(VrebDiffuser_memory* d, float x) {
  // The slot at idx was last written len calls ago, so reading before overwriting gives the delay.
  // An impulse of 1 with len 1 and gain 0.5 yields 0.5, 0.75, -0.375.
  const float v = d->line[d->idx];
  const float w = x - d->gain * v;
  d->line[d->idx] = w;
  d->idx = d->idx + 1 == d->len ? 0 : d->idx + 1;
  return v + d->gain * w;
}

int VrebDiffuserFbProc(VrebDiffuser_memory* d, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = VrebDiffuserProc(d, in[i]);
  return 0;
}

}  // extern "C"
