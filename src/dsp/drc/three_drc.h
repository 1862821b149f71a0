// three_drc.h: the dynamic range compressor as a plain record that the 3D renderer configures field by
// field and runs on its stereo output; the same algorithm as CDrc.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/drc/drc_core.h"

extern "C" {

struct ThreeDrc_memory {
  float attackTime;      // ms
  float releaseTime;     // ms
  float LT, CT, ET, NT;  // thresholds, dB
  float CR, ER, NR;      // ratios
  int32_t makeupMode;    // 1 automatic, any other value fixed
  float makeupGain;      // dB
  float gain;
  float envelope;
  float level;
  int32_t delaySize;  // 1 to 100 (other values run as the nearest)
  uint16_t delayPos[2];
  int32_t sampleRate;
  float AT, RT, LS, CS, ES, NS;
  float delayLine[2][kyz_dsp::kDrcMaxDelay];
};
static_assert(sizeof(ThreeDrc_memory) == 92 + 2 * 4 * kyz_dsp::kDrcMaxDelay,
              "record layout is part of the interface");

// Attack 0.5 ms, release 200 ms, LT -3, CT -10, ET -90, NT -120 dB, CR 2, ER 1, NR 0.0001, automatic
// make-up, delay 10, gain 1, 32000 Hz; then DRC_Reset.
void DRC_Init(ThreeDrc_memory* r);
// Derives coefficients and clears the delay lines.
void DRC_Reset(ThreeDrc_memory* r);
void DRC_Processor(const float in[2], float out[2], ThreeDrc_memory* r);
float delay_samples(uint16_t* position, int size, float* line, float value);
float hard_limiter(float x);
// frames 1 to 48000, channels 1 or 2; enable 0 copies. 0, or -1003 for a null record or bad arguments.
int lib_three_drc_proc_floatIO(ThreeDrc_memory* r, const float* in, float* out, int frames, int channels,
                               int enable);

}  // extern "C"
