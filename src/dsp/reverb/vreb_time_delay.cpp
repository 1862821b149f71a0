/*
 * Delays a signal through a circular buffer whose Set call must precede processing, as it
 * establishes the index and length.
 */
#include "dsp/reverb/vreb_time_delay.h"

#include <algorithm>
#include <cstring>

extern "C" {

int VrebTimeDelayInit(VrebTimeDelay_memory* t) {
  const int32_t length = kVrebTimeDelayLine;
  return VrebTimeDelaySet(t, &length);
}

int VrebTimeDelaySet(VrebTimeDelay_memory* t, const int32_t* length) {
  t->len = std::clamp<int32_t>(*length, 1, kVrebTimeDelayLine);
  t->idx = t->len - 1;
  std::memset(t->line, 0, sizeof t->line);
  return 0;
}

float VrebTimeDelayProc(VrebTimeDelay_memory* t, float x) {
  // Reading the slot before overwriting it yields the sample stored len calls ago; with len = 1
  // that is the previous input.
  const float y = t->line[t->idx];
  t->line[t->idx] = x;
  t->idx = t->idx + 1 == t->len ? 0 : t->idx + 1;
  return y;
}

int VrebTimeDelayFbProc(VrebTimeDelay_memory* t, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = VrebTimeDelayProc(t, in[i]);
  return 0;
}

}  // extern "C"
