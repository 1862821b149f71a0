// vreb_diffuser.h: the reverb's Schroeder all-pass diffuser, (g + z^-len) / (1 + g z^-len).
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kVrebDiffuserLine = 100;

struct VrebDiffuser_memory {
  float line[kVrebDiffuserLine];
  int32_t idx;
  int32_t len;
  float gain;
};

struct VrebDiffuserParams {
  int32_t length;  // samples, clamped to 1 ... 100
  float gain;
};

// Length 100, gain 0.5, line cleared. 0.
int VrebDiffuserInit(VrebDiffuser_memory* d);
int VrebDiffuserSet(VrebDiffuser_memory* d, const VrebDiffuserParams* p);
float VrebDiffuserProc(VrebDiffuser_memory* d, float x);
int VrebDiffuserFbProc(VrebDiffuser_memory* d, const float* in, float* out, int n);

}  // extern "C"
