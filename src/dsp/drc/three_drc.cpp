#include "dsp/drc/three_drc.h"

#include <cstring>

namespace {

constexpr int kProcFail = -1003;

}  // namespace

extern "C" {

void DRC_Init(ThreeDrc_memory* r) {
  std::memset(r, 0, sizeof *r);
  r->attackTime = 0.5f;
  r->releaseTime = 200.0f;
  r->LT = -3.0f;
  r->CT = -10.0f;
  r->ET = -90.0f;
  r->NT = -120.0f;
  r->CR = 2.0f;
  r->ER = 1.0f;
  r->NR = 0.0001f;
  r->makeupMode = 1;
  r->gain = 1.0f;
  r->delaySize = 10;
  r->sampleRate = 32000;
  DRC_Reset(r);
}

void DRC_Reset(ThreeDrc_memory* r) { kyz_dsp::DrcDerive(*r); }

void DRC_Processor(const float in[2], float out[2], ThreeDrc_memory* r) { kyz_dsp::DrcFrame(*r, in, out); }

float delay_samples(uint16_t* position, int size, float* line, float value) {
  return kyz_dsp::DrcDelay(value, position, size, line);
}

float hard_limiter(float x) { return kyz_dsp::DrcHardLimit(x); }

int lib_three_drc_proc_floatIO(ThreeDrc_memory* r, const float* in, float* out, int frames, int channels,
                               int enable) {
  if (r == nullptr) return kProcFail;
  return kyz_dsp::DrcBlock(*r, in, out, frames, channels, enable != 0, kProcFail);
}

}  // extern "C"
