// noise_estimate.h: a noise floor per frame from the gain control's record: its level meter and its
// peak noise tracker (read the floor from noisePeakDb).
// Use: KYZ_GetNoiseReset_API, write channels and sampleRate, KYZ_GetNoiseCalcu_API, then one run per
// 20 ms frame (at most 1056 sample frames per call; a longer call changes nothing).
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_memory.h"

extern "C" {

// The gain control's reset.
void KYZ_GetNoiseReset_API(KYZ_AGC_memory* agc);
// The level meter for the record's channels and rate, time value 0.5, release 300 ms.
void KYZ_GetNoiseCalcu_API(KYZ_AGC_memory* agc);
// 1 when the noise floor changed, else 0 (also for other channel counts or an empty frame, which change
// nothing).
int KYZ_GetNoiseRun_API(KYZ_AGC_memory* agc, const int16_t* frame, int n);
// The same update; returns the frame's mean level in dB (-90 for other channel counts or an empty
// frame, which change nothing).
float KYZ_GetNoiseandAvgRun_API(KYZ_AGC_memory* agc, const int16_t* frame, int n);

}  // extern "C"
