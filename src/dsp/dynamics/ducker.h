// ducker.h: one gain per block that ramps between two levels, in the dB or the linear domain (the
// accompaniment player's fades).
// Threads: a record belongs to one caller at a time.
#pragma once

#include <cstdint>

extern "C" {

struct KYZ_Ducker_memory {
  float currentGainDb;
  float currentGain;  // linear
  float stepLinA;     // per call towards A
  float stepDbA;
  float stepLinB;  // per call towards B
  float stepDbB;
  float levelALin;
  float levelBLin;
  float levelADb;
  float levelBDb;
  float timeA;  // seconds, at least 0.001
  float timeB;
  int32_t blockMs;  // ms per call
  int32_t mode;     // 0 dB ramp, 1 linear ramp
};
static_assert(sizeof(KYZ_Ducker_memory) == 56, "record layout is part of the interface");

// Configures a ramp between level A and level B and starts at 0 dB (linear 1).
void KYZ_DuckerInit(KYZ_Ducker_memory* state, int blockMs, int mode, float levelADb, float levelBDb,
                    float timeASeconds, float timeBSeconds);
// The same, then starts at level B.
void KYZ_DuckerInitFadeIn(KYZ_Ducker_memory* state, int blockMs, int mode, float levelADb, float levelBDb,
                          float timeASeconds, float timeBSeconds);
// Advances one block towards A (towardsA != 0) or B and returns the linear gain; stays at the target
// once reached. Modes other than 0 and 1 return 0.
float KYZ_DuckerProcess(KYZ_Ducker_memory* state, int towardsA);

}  // extern "C"
