// vreb_exc.h: the reverb's harmonic exciter: a high-pass section, a waveshaper that adds even
// harmonics, a second section, mixed back onto the input.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include "dsp/eq/apeq_sections.h"

extern "C" {

struct VrebExc_memory {
  ApeqFrediv_memory pre;
  ApeqFrediv_memory post;
  float mix;
};

// The exciter part of the parameter block.
struct VrebExcParams {
  ApeqFredivParam excPre;
  ApeqFredivParam excPost;
  float excMix;
};

// Both sections the quarter-rate low-pass, mix 0. 0.
int VrebExcInit(VrebExc_memory* x);
int VrebExcSet(VrebExc_memory* x, const VrebExcParams* p);
// in + mix * post(shape(pre(in))).
float VrebExcProc(VrebExc_memory* x, float in);
// The same over a block; in and out may be the same buffer. 0.
int VrebExcFbProc(VrebExc_memory* x, const float* in, float* out, int n);
// y = 2.5 atan(0.9x) + 2.5 sqrt(max(1 - 0.81x^2, 0)) - 2.5.
float VrebExcHarmProc(float x);
int VrebExcHarmFbProc(const float* in, float* out, int n);

}  // extern "C"
