// noise_warning.h: a score that rises while speech is loud compared with the noise and falls otherwise,
// and a warning once it reaches a threshold that depends on the noise level.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

// The caller writes the four rates; reset clears score and warned. Changes are rates times 20 (one
// 20 ms frame), truncated toward zero.
struct KYZ_NoiseWarning_memory {
  int32_t score;
  int32_t warned;
  float thresholdBase;
  float fallRate;
  float riseRate;
  float extraRise;
};
static_assert(sizeof(KYZ_NoiseWarning_memory) == 24, "record layout is part of the interface");

void KYZ_NoiseWarningReset_API(KYZ_NoiseWarning_memory* w);
// One frame: speech flag, level L, noise N and level P (dB, the caller's meaning). The score stays in
// 0 to 26000 (28000 once warned). 1 when it reached the threshold (warned is then set), else 0.
int KYZ_NoiseWarningRun_API(KYZ_NoiseWarning_memory* w, int unused, int speech, float L, float N, float P);

}  // extern "C"
