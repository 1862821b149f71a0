// ec_delay.h: echo-delay estimator: the delay of the far-end signal within the near-end signal in
// milliseconds, from the fingerprint delay matcher. In modes 2 and 3 it also tunes the matcher's
// confirmation thresholds to the device during the first seconds of loud far-end audio.
// Threads: a record belongs to one caller at a time (the echo canceller's processing thread); no
// locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/fingerprint/fp_authenticate.h"
#include "dsp/generator/generator.h"

extern "C" {

constexpr int kEcDelayMaxBlock = 1056;  // samples of either signal per call

// Callers write rate1, rate2 and ecMode, then Calcu and Reset.
struct KYZ_ECDelay_memory {
  FPAUTHENTICATE_memory matcher;  // first signal: far end; second: near end
  KYZ_Generator_memory noise;     // white noise added to the far end
  float maxSimA;                  // calibration of the long block
  float timeA;                    // ms
  float maxSimB;                  // calibration of the short block
  float timeB;                    // ms
  int32_t doneB;
  int32_t doneA;
  float timeALimitMs;
  float timeBLimitMs;
  float rmsMin;    // far-end RMS a block needs to count for calibration
  int32_t rate1;   // far end
  int32_t rate2;   // near end
  int32_t ecMode;  // 0 to 3
};
static_assert(sizeof(KYZ_ECDelay_memory) == 836904, "record layout is part of the interface");

// Clears the matcher and the calibration; generator seed 13579.
void KYZ_ECDelayReset_API(KYZ_ECDelay_memory* e);
// Matcher settings by ecMode and the rates, then the matcher's Calcu; generator mono at rate1,
// uniform noise at -85 dB. 0, or -1 when the matcher refuses a rate (its configuration then stays).
int KYZ_ECDelayCalcu_API(KYZ_ECDelay_memory* e);
// One block of each signal: the smoothed delay in ms (-123 until one is known). Blocks longer than
// 1056 samples, or longer than the matcher takes in one call, change nothing and give the delay as
// it stands.
float KYZ_ECDelayRun_API(KYZ_ECDelay_memory* e, const int16_t* far, int farLen, const int16_t* near,
                         int nearLen);

}  // extern "C"

namespace kyz_dsp {

// far plus the generator's noise into out (n at most 1056); false for a longer or negative n.
bool AddMaskingNoise(KYZ_Generator_memory* noise, const int16_t* in, int n, int16_t* out);
// Mono generator of uniform noise at the given level.
void ConfigureMaskingNoise(KYZ_Generator_memory* noise, int rate, float levelDb);

}  // namespace kyz_dsp
