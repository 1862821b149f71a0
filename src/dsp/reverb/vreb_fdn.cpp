/*
 * Runs a recirculating reverb sample by sample. VrebFdnProc adds the previous call's mixed line
 * outputs to the new input, sends the result down the four lines and sums their ends, then has
 * VrebFdnMixmat2Proc write the feedback for the next call. VrebFdnInit or VrebFdnSet must come
 * first, as they fill the gains and clear that feedback.
 */
#include "dsp/reverb/vreb_fdn.h"

namespace {

constexpr float kSqrt2 = 1.41422f;

}  // namespace

extern "C" {

int VrebFdnInit(VrebFdn_memory* f) {
  for (ApeqFrediv_memory& s : f->eq) ApeqFredivInit(&s);
  for (int i = 0; i < kVrebFdnLines; ++i) {
    VrebTimeDelayInit(&f->delay[i]);
    VrebDiffuserInit(&f->diffuser[i]);
    f->outGain[i] = 1.0f;
    f->feedback[i] = 0.0f;
  }
  f->mixGain = 0.5f;
  return 0;
}

int VrebFdnSet(VrebFdn_memory* f, const VrebFdnParams* p) {
  for (int i = 0; i < kVrebFdnLines; ++i) {
    VrebTimeDelaySet(&f->delay[i], &p->fdnDelay[i]);
    VrebDiffuserSet(&f->diffuser[i], &p->fdnDiffuser[i]);
    ApeqFredivSet(&f->eq[i], &p->fdnSection[i]);
    ApeqFredivSet(&f->eq[kVrebFdnLines + i], &p->fdnSection[kVrebFdnLines + i]);
    f->outGain[i] = 1.0f;
    f->feedback[i] = 0.0f;
  }
  f->mixGain = p->fdnMix;
  return 0;
}

float VrebFdnProc(VrebFdn_memory* f, float x) {
  float y[kVrebFdnLines];
  float sum = 0.0f;
  for (int i = 0; i < kVrebFdnLines; ++i) {
    float u = f->feedback[i] + x;
    u = VrebTimeDelayProc(&f->delay[i], u);
    u = VrebDiffuserProc(&f->diffuser[i], u);
    u = ApeqFredivProc(&f->eq[i], u);
    y[i] = ApeqFredivProc(&f->eq[kVrebFdnLines + i], u);
    sum += f->outGain[i] * y[i];
  }
  VrebFdnMixmat2Proc(y, f->feedback, f->mixGain);
  return sum;
}

int VrebFdnFbProc(VrebFdn_memory* f, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = VrebFdnProc(f, in[i]);
  return 0;
}

// The inputs are copied to locals before the first write, so in and out may be the same array.
int VrebFdnMixmatProc(const float in[4], float out[4], float g) {
  const float a = in[0], b = in[1], c = in[2], d = in[3], h = g / 2.0f;
  out[0] = h * (a + b + c + d);
  out[1] = h * (a - b + c - d);
  out[2] = h * (a + b - c - d);
  out[3] = h * (a - b - c + d);
  return 0;
}

// The rows are mutually orthogonal with two entries of size k, so the matrix scales the norm by g,
// up to the rounding of kSqrt2: {1, 0, 0, 0} with g = 0.5 gives about {0, -0.354, 0.354, 0}.
int VrebFdnMixmat2Proc(const float in[4], float out[4], float g) {
  const float a = in[0], b = in[1], c = in[2], d = in[3], k = g / kSqrt2;
  out[0] = k * (b + c);
  out[1] = k * (-a - d);
  out[2] = k * (a - d);
  out[3] = k * (b - c);
  return 0;
}

}  // extern "C"
