// spl_init.h: the dispatch slots of the echo canceller's signal-processing set, filled once per
// process by PyxoWebRtcSpl_Init with the C implementations (the slots are null until then). The
// engine graph runs the set-up when it initialises itself, before any audio is processed.
// Threads: PyxoWebRtcSpl_Init may be called from any thread, any number of times (a once-guard);
// the slots are written only under the guard and read freely afterwards.
#pragma once

#include <cstdint>

#include "aec/spl/spl_fft.h"

extern "C" {

typedef int16_t (*MaxAbsValueW16)(const int16_t* vector, int length);
typedef int32_t (*MaxAbsValueW32)(const int32_t* vector, int length);
typedef int16_t (*MaxValueW16)(const int16_t* vector, int length);
typedef int32_t (*MaxValueW32)(const int32_t* vector, int length);
typedef int16_t (*MinValueW16)(const int16_t* vector, int length);
typedef int32_t (*MinValueW32)(const int32_t* vector, int length);
typedef void (*CrossCorrelation)(int32_t* out, const int16_t* seq1, const int16_t* seq2, int n, int lags,
                                 int s, int step);
typedef int (*DownsampleFast)(const int16_t* in, int inLength, int16_t* out, int outLength,
                              const int16_t* coefficients, int coefficientCount, int factor, int delay);
typedef int (*ScaleAndAddVectorsWithRound)(const int16_t* in1, int16_t g1, const int16_t* in2, int16_t g2,
                                           int s, int16_t* out, int n);
typedef PyxoRealFFT* (*CreateRealFFT)(int order);
typedef void (*FreeRealFFT)(PyxoRealFFT* rec);
typedef int (*RealForwardFFT)(PyxoRealFFT* rec, const int16_t* in, int16_t* out);
typedef int (*RealInverseFFT)(PyxoRealFFT* rec, const int16_t* in, int16_t* out);

extern MaxAbsValueW16 PyxoWebRtcSpl_MaxAbsValueW16;
extern MaxAbsValueW32 PyxoWebRtcSpl_MaxAbsValueW32;
extern MaxValueW16 PyxoWebRtcSpl_MaxValueW16;
extern MaxValueW32 PyxoWebRtcSpl_MaxValueW32;
extern MinValueW16 PyxoWebRtcSpl_MinValueW16;
extern MinValueW32 PyxoWebRtcSpl_MinValueW32;
extern CrossCorrelation PyxoWebRtcSpl_CrossCorrelation;
extern DownsampleFast PyxoWebRtcSpl_DownsampleFast;
extern ScaleAndAddVectorsWithRound PyxoWebRtcSpl_ScaleAndAddVectorsWithRound;
extern CreateRealFFT PyxoWebRtcSpl_CreateRealFFT;
extern FreeRealFFT PyxoWebRtcSpl_FreeRealFFT;
extern RealForwardFFT PyxoWebRtcSpl_RealForwardFFT;
extern RealInverseFFT PyxoWebRtcSpl_RealInverseFFT;

// Installs the C versions in every slot, exactly once per process.
void PyxoWebRtcSpl_Init();
// The installation itself (what the once-guard runs).
void InitFunctionPointers();

}  // extern "C"
