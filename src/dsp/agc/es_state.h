// es_state.h: the small ES state machine the gain control consults: the caller's ES mode per frame,
// the activity it implies, the SC (gain surge) flag and the FB offsets.
// Threads: stateless over a caller-owned ES record (inside the AGC record); one caller at a time.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_memory.h"
#include "dsp/dynamics/dynamic.h"

extern "C" {

// Tracks the activity for the ES mode of this frame (the VAD is kept while the mode is 0).
void KYZ_ESDetect_Simplex(KYZ_ES_memory* es, int32_t mode, int32_t vad);
// scFlag: 0 while the ES gain is below its maximum, else 1 when the gain rose more than 0.15 (mode 1)
// or 0.4 (other modes) since the last ES down step.
void KYZ_SCDetect_Simplex(KYZ_ES_memory* es, int32_t mode, float gain);
// The FB offsets for FB mode 0, 1 or 2, and the copies of the ES activity the decision reads.
void KYZ_FB_Simplex(KYZ_ES_memory* es, int32_t fbMode);
// A one-point curve from the ES kind: 0 for kind 0 (curve untouched), else 1.
int KYZ_ESdy(KYZ_Dynamic_memory* dyn, int32_t kind, float level, float fraction);
// The FB offset rule as a function: 3, 2 or 0.
int KYZ_Capavgx_db_ESMOD(int32_t mode, int32_t kind);

}  // extern "C"
