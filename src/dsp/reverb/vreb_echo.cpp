/*
 * Sums eight delayed copies of the input from one circular line whose indexes move downward
 * together, one slot per sample. VrebEchoSet turns delays and ratio into start indexes and gains.
 */
#include "dsp/reverb/vreb_echo.h"

#include <algorithm>
#include <cstring>

namespace {

int Down(int idx, int len) { return idx == 0 ? len - 1 : idx - 1; }

}  // namespace

extern "C" {

int VrebEchoInit(VrebEcho_memory* e) {
  std::memset(e->line, 0, sizeof e->line);
  e->lineLen = kVrebEchoLine;
  e->writeIdx = kVrebEchoLine - 1;
  for (int k = 0; k < kVrebEchoPoints; ++k) {
    e->readIdx[k] = kVrebEchoLine - 1;
    e->readGain[k] = 1.0f;
  }
  e->fbSample = 0.0f;
  return 0;
}

int VrebEchoSet(VrebEcho_memory* e, const VrebEchoParams* p) {
  int32_t delay[kVrebEchoPoints];
  int32_t longest = 1;
  for (int k = 0; k < kVrebEchoPoints; ++k) {
    delay[k] = std::clamp<int32_t>(p->echoDelay[k], 1, kVrebEchoLine);
    longest = std::max(longest, delay[k]);
  }
  e->lineLen = longest;
  e->writeIdx = longest - 1;
  float gain = 1.0f;
  for (int k = 0; k < kVrebEchoPoints; ++k) {
    // With lineLen 5 and delay 2 the read index goes 1, 0, 4, and slot 4 was written on the first
    // call, two calls earlier.
    e->readIdx[k] = delay[k] - 1;
    e->readGain[k] = gain;
    gain *= -p->echoRatio;
  }
  std::fill(e->line, e->line + longest, 0.0f);
  e->fbSample = 0.0f;
  return 0;
}

float VrebEchoProc(VrebEcho_memory* e, float x) {
  float y = 0.0f;
  for (int k = 0; k < kVrebEchoPoints; ++k) {
    y += e->readGain[k] * e->line[e->readIdx[k]];
    e->readIdx[k] = Down(e->readIdx[k], e->lineLen);
  }
  // Written after the reads: the longest delay uses this very slot, still holding the sample from
  // lineLen calls ago.
  e->line[e->writeIdx] = x;
  e->writeIdx = Down(e->writeIdx, e->lineLen);
  return y;
}

int VrebEchoFbProc(VrebEcho_memory* e, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = VrebEchoProc(e, in[i]);
  return 0;
}

}  // extern "C"
