// speech_level.h: the speech-level estimator: over the frames its voice-activity detector marks as
// speech it gathers a histogram of fast level readings and reports the level of loud speech in dB and
// as a 0 to 4.75 quality score.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/filter/filterf.h"
#include "dsp/level/level_meter.h"
#include "dsp/level/level_statistics.h"
#include "dsp/vad/level_vad.h"

extern "C" {

constexpr int kPesvMaxFrames = 1056;  // sample frames per channel of one call

// Callers write channels, sampleRate and removeDc, then KYZ_PESVResetCalcu_API.
struct KYZ_PESV_memory {
  KYZ_VWLevel_memory stats;  // window length 3
  KYZ_Level_memory level;    // fast meter, 0.05 / 100 ms
  KYZ_VAD_memory vad;
  KYZ_DCC_memory dcc;
  int32_t channels;
  int32_t sampleRate;
  int32_t removeDc;  // non-zero: DC removed in place before analysis
};
static_assert(sizeof(KYZ_PESV_memory) == 1312, "record layout is part of the interface");

// Sets up and resets the statistics, both meters, the detector and the DC remover.
void KYZ_PESVResetCalcu_API(KYZ_PESV_memory* pesv);
// Analyses one frame of n samples (all channels). With removeDc the caller's samples change. A channel
// count other than 1 or 2, or more than 1056 sample frames, analyses nothing.
void KYZ_PESVRun_API(KYZ_PESV_memory* pesv, int16_t* x, int n);
// level: the loud-speech statistic in dB (1234.0 before any speech); score: its quality score; third
// -150.0; fourth 0. Any output may be null.
void KYZ_PESV_API(const KYZ_PESV_memory* pesv, float* level, float* score, float* third, float* fourth);

}  // extern "C"
