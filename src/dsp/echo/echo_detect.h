// echo_detect.h: echo detector: accumulates how long the near end has held a recognisable copy of
// the far end (echoMs) and how long the far end held speech (speechMs). The host reads both fields.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/fingerprint/fp_authenticate.h"
#include "dsp/generator/generator.h"
#include "dsp/vad/level_vad.h"

extern "C" {

// Callers write rate1 and rate2, then Calcu and Reset.
struct KYZ_EchoDetect_memory {
  FPAUTHENTICATE_memory matcher;  // first signal: far end; second: near end
  KYZ_Generator_memory noise;
  float echoMs;
  float speechMs;
  KYZ_VAD_memory vad;  // on the far end
  int32_t rate1;       // far end
  int32_t rate2;       // near end
};
static_assert(sizeof(KYZ_EchoDetect_memory) == 837768, "record layout is part of the interface");

// Clears the matcher, both times and the detector; generator seed 13579.
void KYZ_EchoDetectReset_API(KYZ_EchoDetect_memory* d);
// The echo-detection settings with the two rates, the matcher's Calcu, the generator and the
// detector (mono at rate1). 0, or -1 when the matcher refuses a rate (its configuration then stays).
int KYZ_EchoDetectCalcu_API(KYZ_EchoDetect_memory* d);
// 1 when this block counted as echo, else 0. Blocks the matcher does not take change nothing.
int KYZ_EchoDetectRun_API(KYZ_EchoDetect_memory* d, const int16_t* far, int farLen, const int16_t* near,
                          int nearLen);

}  // extern "C"
