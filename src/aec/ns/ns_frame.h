// ns_frame.h: the noise suppressor's frame pipeline: windowed analysis, the recurrent-network stage,
// the echo models, the estimators and the gain rule, inverse transform and overlap-add; a
// re-blocking stage for 48 kHz; the analysis windows; a small voice-activity hold utility.
// Threads: work on one instance, under the instance's one-thread-at-a-time rule.
#pragma once

#include <cstdint>

#include "aec/ns/ns_inst.h"

extern "C" {

// Count, flag, off-hold, on-hold, threshold.
struct SmoothFlag {
  int32_t count;
  int32_t flag;
  int32_t offHold;
  int32_t onHold;
  float threshold;
};

// One frame of exactly the instance's frame length n; echo may be null; out may be near.
// 0; -1 (output not written) for a length other than the frame length or a refused transform.
int KYZ_PYXO_NS_Proc(KYZ_PYXO_NsInst* inst, const int16_t* near, const int16_t* echo, int16_t* out, int n);
// Any count of samples at 48 kHz, re-blocked into frames: the output lags by one frame more than
// KYZ_PYXO_NS_Proc's. echo may be null. 0; -1 for a negative count or passed on from the frame.
int KYZ_PYXO_NS_Proc48k(KYZ_PYXO_NsInst* inst, const int16_t* near, const int16_t* echo, int16_t* out,
                        int count);
// Square-root Hann ramps of length L at both ends of an N-point window, ones between.
void KYZ_PYXO_GetOlaWin(float* window, int L, int N);
// Builds every analysis window and the sine and cosine tables into the instance.
void KYZ_PYXO_CreatWin(KYZ_PYXO_NsInst* inst);
// Sets the three fields of a present record.
void SmoothFlag_SetCoef(SmoothFlag* record, int offHold, int onHold, float threshold);
// The flag follows v once v has differed for more than the hold of the flag's state.
void SmoothFlag_UpdateFlag(SmoothFlag* record, int v);

}  // extern "C"
