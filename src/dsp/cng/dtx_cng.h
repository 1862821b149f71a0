// dtx_cng.h: comfort noise for discontinuous transmission. While frames are transmitted it keeps the
// last few hundred milliseconds of noise-only input; when the caller stops transmitting it fits a
// 20th-order autoregressive model to that noise once and synthesises matching noise until transmission
// resumes.
// Use: write levelLimitDb, channels, sampleRate and historyMs; Reset; Calcu; Run per 20 ms frame.
// Threads: a record belongs to one caller at a time (the mixer's thread); no locks. Nothing is
// allocated per frame: the model fit works in the record.
#pragma once

#include <cstdint>

#include "dsp/filter/filter.h"
#include "dsp/generator/generator.h"
#include "dsp/util/linear_prediction.h"
#include "dsp/vad/level_vad.h"

extern "C" {

constexpr int kDtxRing = 105600;        // noise-only samples kept (all channels)
constexpr int kDtxOrder = 20;           // order of the noise model
constexpr int kDtxLevelSamples = 1000;  // samples of the weighted level check
constexpr int kDtxHistoryMaxMs = 300;
constexpr int kDtxMaxFrames = 1056;  // sample frames per channel of one call

struct KYZ_DTXCNG_memory {
  KYZ_VAD_memory vad;
  int16_t ring[kDtxRing];
  int32_t analysisLengthCopy;  // not read by the run
  int32_t readIndex;           // ring positions; the ring holds [readIndex, writeIndex)
  int32_t writeIndex;
  KYZ_Generator_memory generator;
  KYZ_Filter_memory lpcFilter;     // all-pole synthesis filter of the model
  KYZ_Filter_memory weightFilter;  // A weighting
  int32_t running;                 // the model is fitted and noise is being generated
  int32_t reserved1;
  int32_t analysisLength;  // samples (all channels)
  int32_t reserved2;
  float amplitudeLimit;  // linear, from levelLimitDb
  // Configuration, written by the caller before set-up.
  float levelLimitDb;  // weighted level above which the comfort noise is scaled down
  int32_t channels;
  int32_t sampleRate;
  int32_t historyMs;  // at most 300 (set-up rewrites larger values)
  // The model fit's working memory: the noise history, then Burg's error arrays.
  double fitWork[2 * kyz_dsp::kBurgMaxSamples];
};
static_assert(sizeof(KYZ_DTXCNG_memory) == 521040, "record layout is part of the interface");

// VAD reset, ring cleared, generator seed 13579, both filters reset, not running.
void KYZ_DTXCNGReset_API(KYZ_DTXCNG_memory* cng);
// Analysis length from historyMs, channels and sampleRate (at most the ring); a history of zeros; VAD,
// generator (white noise), synthesis and A-weighting filters; amplitude limit.
void KYZ_DTXCNGCalcu_API(KYZ_DTXCNG_memory* cng);
// mode 1 (not transmitting): comfort noise into out, fitting the model on the first such frame;
// other modes: in is analysed (noise-only frames enter the history) and copied to out. At most 1056
// sample frames per call; a longer call, or a record set up for other than 1 or 2 channels in mode 1,
// leaves out untouched.
void KYZ_DTXCNGRun_API(KYZ_DTXCNG_memory* cng, const int16_t* in, int n, int16_t* out, int mode);

}  // extern "C"
