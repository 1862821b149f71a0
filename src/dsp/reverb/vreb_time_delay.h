// vreb_time_delay.h: the reverb's plain delay of `len` samples.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kVrebTimeDelayLine = 900;

struct VrebTimeDelay_memory {
  float line[kVrebTimeDelayLine];
  int32_t idx;
  int32_t len;
};

// Length 900, line cleared. 0.
int VrebTimeDelayInit(VrebTimeDelay_memory* t);
// The length in samples, clamped to 1 ... 900; clears the line. 0.
int VrebTimeDelaySet(VrebTimeDelay_memory* t, const int32_t* length);
float VrebTimeDelayProc(VrebTimeDelay_memory* t, float x);
int VrebTimeDelayFbProc(VrebTimeDelay_memory* t, const float* in, float* out, int n);

}  // extern "C"
