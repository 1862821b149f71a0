// td_vad.h: time-domain voice-activity detector: sample-by-sample envelope and noise-floor followers
// with on/off hysteresis, and a block decision (more than two thirds of the samples active).
// Threads: a state belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

struct TdVAD_State {
  float envelopeFall;
  float floorFall;
  float floorRise;
  float onFactor;   // active above onFactor * floor + offset
  float offFactor;  // inactive below offFactor * floor + offset
  float offset;
  float envelope;
  float fastFloor;
  float slowFloor;
  float blockPeak;  // largest envelope of the last block
  int32_t state;
  int32_t blockDecision;
  int32_t reserved[4];
};
static_assert(sizeof(TdVAD_State) == 64, "record layout is part of the interface");

// Coefficients for the rate (8000 Hz has its own), offset and floors from scale (the full-scale
// magnitude of the samples: 32768 for 16-bit input).
void TdVAD_Initial(TdVAD_State* s, int rate, float scale);
// One sample: 1 active, 0 not.
int TdVAD_ProcessOneFloat(TdVAD_State* s, float x);
int TdVAD_ProcessOneShort(TdVAD_State* s, int16_t x);
// A block of n samples: 1 when more than trunc(2n/3) samples were active. n below 1 gives 0.
int TdVAD_ProcessFloat(TdVAD_State* s, const float* x, int n);
int TdVAD_ProcessShort(TdVAD_State* s, const int16_t* x, int n);

}  // extern "C"
