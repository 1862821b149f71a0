// vreb_echo.h: the reverb's eight-point echo: one delay line read at eight points with alternating,
// geometrically falling gains (1, -g, g^2, -g^3, ...).
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kVrebEchoLine = 15000;
constexpr int kVrebEchoPoints = 8;

struct VrebEcho_memory {
  float line[kVrebEchoLine];
  int32_t writeIdx;
  int32_t lineLen;
  int32_t readIdx[kVrebEchoPoints];
  float readGain[kVrebEchoPoints];
  float fbSample;  // the reverb's feedback sample between calls
};

// The echo part of the parameter block.
struct VrebEchoParams {
  int32_t echoDelay[kVrebEchoPoints];  // samples, d0 ... d7
  float echoRatio;
};

// Line length 15000, every point at its end with gain 1; line and feedback cleared. 0.
int VrebEchoInit(VrebEcho_memory* echo);
// Point k delays by dk samples (clamped to 1 ... 15000); the line is as long as the longest delay
// (d7 when the points rise). Clears the line and the feedback sample. 0.
int VrebEchoSet(VrebEcho_memory* echo, const VrebEchoParams* p);
float VrebEchoProc(VrebEcho_memory* echo, float x);
int VrebEchoFbProc(VrebEcho_memory* echo, const float* in, float* out, int n);

}  // extern "C"
