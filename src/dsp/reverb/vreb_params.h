// vreb_params.h: the voice reverb's user parameter record and the parameter block that the reverb
// blocks' Set functions read, with the parser between them.
// Threads: stateless.
#pragma once

#include <cstdint>

#include "dsp/reverb/vreb_echo.h"
#include "dsp/reverb/vreb_exc.h"
#include "dsp/reverb/vreb_fdn.h"

extern "C" {

// The user record: 20 four-byte fields.
struct VrebInterface {
  uint32_t reverbKind;  // read by the effects library only
  int32_t fs;           // Hz
  float excPreFreq;     // exciter high-pass frequencies, Hz
  float excPostFreq;
  float excMix;
  int32_t fdnDelayMultiplier;
  float fdnMixGain;
  float fdnUpper;  // FDN section band edges, Hz
  float fdnLower;
  float fdnFreq;      // FDN section frequency, Hz
  float echoStartMs;  // span of the echo points
  float echoEndMs;
  float echoRatio;
  float echoFeedbackDb;
  float fdnLevelDb;
  float passThrough[4];
  uint32_t outsideReverb;  // the effects library's switch to an outside reverb
};
static_assert(sizeof(VrebInterface) == 80, "record layout is part of the interface");

struct VrebParams {
  VrebExcParams exc;
  VrebEchoParams echo;
  VrebFdnParams fdn;
  float echoFeedback;  // linear
  float fdnLevel;      // linear
  float passThrough[4];
  uint32_t outsideReverb;
};

// Fills the parameter block; delays are clamped to the lines (echo 1 ... 15000, FDN 1 ... 900). 0.
int VrebIfParser(VrebParams* p, const VrebInterface* in);

}  // extern "C"
