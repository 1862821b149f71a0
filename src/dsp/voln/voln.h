// voln.h: volume normalisation: the gain control wrapped around a one-input natural mixer, so that the
// gain it decides is applied through the mixer's soft limiter. Each frame is scaled by the previous
// frame's gain and limited, its level is measured, and the gain control then analyses the result with
// that level as its reference and decides the next gain (one frame late).
// Use: Create, Reset, Calcu, Run per 20 ms frame (at most 1056 sample frames; a longer or an empty
// frame leaves the output untouched), Free.
// Threads: a record belongs to one caller (the capture pre-processing node's thread) at a time; no
// locks. Create and Free allocate; the runs do not.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_memory.h"
#include "dsp/filter/filterf.h"
#include "dsp/mix/nature_mix.h"

extern "C" {

struct KYZ_VOLN_memory {
  KYZ_AGC_memory agc;
  KYZ_NatureMix_memory mix;  // its first weight carries the current gain
  KYZ_DCC_memory dcc;
  float vmicLevelDb;  // mean limiter-meter reading of the last frame, or -90
  int32_t removeDc;   // 0 or 1
};
static_assert(sizeof(KYZ_VOLN_memory) == 232520, "record layout is part of the interface");

constexpr int kVolnBadChannels = -2;
constexpr int kVolnBadFlags = -3;
constexpr int kVolnBadMaxGain = -4;
constexpr int kVolnBadInitGain = -5;
constexpr int kVolnBadRemoveDc = -6;

// 0 and a new record in *out, or -1 when the allocation fails (or out is null).
int KYZ_VOLNCreate_API(KYZ_VOLN_memory** out);
// 0, or -1 for a null record.
int KYZ_VOLNFree_API(KYZ_VOLN_memory* v);
// DC estimates 0, gain-control reset, mixer reset, vmicLevelDb -90, first weight 1.0.
void KYZ_VOLNReset_API(KYZ_VOLN_memory* v);
// Set-up: 0, or (checked in this order, nothing changed) -2 channels not 1 or 2, -3 negative flags,
// -4 maxGainDb outside [0, 40], -5 initGainDb outside [0, 40], -6 removeDc not 0 or 1.
int KYZ_VOLNCalcu_API(KYZ_VOLN_memory* v, int sampleRate, int channels, int flags, int removeDc,
                      float maxGainDb, float initGainDb);
// The same with the analysis-free flag (0 selects the gain control's simple mode), the mixer's sumOnly,
// and the minimum gain and level offset.
int KYZ_VOLNCalcu_API2(KYZ_VOLN_memory* v, int sampleRate, int channels, int flags, int removeDc, int simple,
                       int sumOnly, float maxGainDb, float initGainDb, float minGainDb, float levelOffsetDb);
int KYZ_VOLNCalcu_API_int(KYZ_VOLN_memory* v, int sampleRate, int channels, int flags, int maxGainDb,
                          int initGainDb, int removeDc);
// Scaling by the current gain, limiting and level measurement.
void KYZ_VOLN_VMICRun_API(KYZ_VOLN_memory* v, const int16_t* in, int n, int16_t* out);
// The gain control alone (reference level vmicLevelDb); updates the gain. Returns the VAD decision.
int KYZ_VOLN_AGCRun_API(KYZ_VOLN_memory* v, const int16_t* in, int n, int16_t* out);
// Both steps (in and out may be the same buffer). Returns the VAD decision (0 for a frame refused).
int KYZ_VOLNRun_API(KYZ_VOLN_memory* v, const int16_t* in, int n, int16_t* out);
int KYZ_getversionvoln(void);

}  // extern "C"
