#include "dsp/reverb/vreb_exc.h"

#include <algorithm>
#include <cmath>

extern "C" {

int VrebExcInit(VrebExc_memory* x) {
  ApeqFredivInit(&x->pre);
  ApeqFredivInit(&x->post);
  x->mix = 0.0f;
  return 0;
}

int VrebExcSet(VrebExc_memory* x, const VrebExcParams* p) {
  ApeqFredivSet(&x->pre, &p->excPre);
  ApeqFredivSet(&x->post, &p->excPost);
  x->mix = p->excMix;
  return 0;
}

// Each section only sees its own input sequence, so running the chain sample by sample equals
// running each stage over the whole block, and the block may be processed in place.
float VrebExcProc(VrebExc_memory* x, float in) {
  const float shaped = VrebExcHarmProc(ApeqFredivProc(&x->pre, in));
  return in + x->mix * ApeqFredivProc(&x->post, shaped);
}

int VrebExcFbProc(VrebExc_memory* x, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = VrebExcProc(x, in[i]);
  return 0;
}

float VrebExcHarmProc(float x) {
  return 2.5f * std::atan(0.9f * x) + 2.5f * std::sqrt(std::max(1.0f - 0.81f * x * x, 0.0f)) - 2.5f;
}

int VrebExcHarmFbProc(const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = VrebExcHarmProc(in[i]);
  return 0;
}

}  // extern "C"
