// vreb_fdn.h: the reverb's four-line feedback delay network: per line a delay, a diffuser and two
// crossover sections, the lines mixed back through an orthogonal matrix; and the two 4 x 4 mixing
// matrices.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/eq/apeq_sections.h"
#include "dsp/reverb/vreb_diffuser.h"
#include "dsp/reverb/vreb_time_delay.h"

extern "C" {

constexpr int kVrebFdnLines = 4;

struct VrebFdn_memory {
  ApeqFrediv_memory eq[2 * kVrebFdnLines];  // slot 0 of lines 0 to 3, then slot 1 of lines 0 to 3
  VrebTimeDelay_memory delay[kVrebFdnLines];
  VrebDiffuser_memory diffuser[kVrebFdnLines];
  float outGain[kVrebFdnLines];
  float mixGain;
  float feedback[kVrebFdnLines];
};

// The FDN part of the parameter block.
struct VrebFdnParams {
  ApeqFredivParam fdnSection[2 * kVrebFdnLines];  // same order as the record's sections
  int32_t fdnDelay[kVrebFdnLines];                // samples, clamped to 1 ... 900
  VrebDiffuserParams fdnDiffuser[kVrebFdnLines];
  float fdnMix;
};

// Quarter-rate low-pass sections, delays of 900, diffusers of 100 at gain 0.5, output gains 1,
// feedback 0, mixing gain 0.5. 0.
int VrebFdnInit(VrebFdn_memory* f);
int VrebFdnSet(VrebFdn_memory* f, const VrebFdnParams* p);
float VrebFdnProc(VrebFdn_memory* f, float x);
int VrebFdnFbProc(VrebFdn_memory* f, const float* in, float* out, int n);

// (g/2) times the Hadamard matrix in Sylvester order.
int VrebFdnMixmatProc(const float in[4], float out[4], float g);
// k = g / 1.41422: k(b + c), k(-a - d), k(a - d), k(b - c).
int VrebFdnMixmat2Proc(const float in[4], float out[4], float g);

}  // extern "C"
