// loop_detect.h: loop detector: finds a signal repeating itself by comparing the current input with
// its own past, delayed by extraDelayMs, and reports the similarity and the repeat delay.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/echo/loop_ring.h"
#include "dsp/fingerprint/fp_authenticate.h"
#include "dsp/generator/generator.h"

extern "C" {

// Callers write sampleRate, extraDelayMs and maxDelayMs, then Reset and Calcu.
struct LOOP_DETECT_memory {
  FPAUTHENTICATE_memory matcher;  // first signal: the delayed past; second: the input
  int16_t loopRing[kyz_dsp::kLoopRingSamples];
  int32_t ringRead;
  int32_t ringWrite;
  KYZ_Generator_memory noise;
  float loopDelayMs;  // smoothed delay of LOOP_DETECTRun_API_1
  int32_t loopRaise;
  int32_t sampleRate;
  int32_t extraDelayMs;  // the past is compared from this delay on
  int32_t maxDelayMs;    // longest delay searched beyond it
};
static_assert(sizeof(LOOP_DETECT_memory) == 1048088, "record layout is part of the interface");

// Clears the matcher and the ring; loopDelayMs -123; generator seed 13579.
void LOOP_DETECTReset_API(LOOP_DETECT_memory* l);
// Matcher settings, the ring's lag (its write index extraDelayMs ahead of the read index) and the
// generator. 0, or -1 when the matcher refuses the rate (nothing changes).
int LOOP_DETECTCalcu_API(LOOP_DETECT_memory* l);
// The matcher's detection (1 or 0) for n samples of input; writes the similarity of the last search
// and the repeat delay in ms (-123 while none is known). Blocks the matcher does not take change
// nothing and give 0.
int LOOP_DETECTRun_API(LOOP_DETECT_memory* l, const int16_t* in, int n, float* similarity, float* delay);
// The same against what the host pushed with LOOP_DETECTRun_API_2, with its own delay smoothing; the
// noise is added to in, in place.
int LOOP_DETECTRun_API_1(LOOP_DETECT_memory* l, int16_t* in, int n, float* similarity, float* delay);
// Pushes n samples into the ring.
void LOOP_DETECTRun_API_2(LOOP_DETECT_memory* l, const int16_t* frame, int n);

}  // extern "C"
