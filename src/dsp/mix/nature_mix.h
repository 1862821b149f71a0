// nature_mix.h: sums up to 40 weighted 16-bit inputs in 32-bit precision and brings the sum back into 16
// bits through a soft compressor-limiter (dynamics fed by a peak meter, with a 10-frame look-ahead).
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

#include "dsp/buffer/delay_line.h"
#include "dsp/dynamics/dynamic.h"
#include "dsp/level/level_meter.h"

extern "C" {

constexpr int kNatureMixMaxInputs = 40;
constexpr int kNatureMixMaxFrames = 1056;  // per working block; longer runs go in parts

// The caller writes channels, sampleRate, sumOnly, inputCount, weights, lookaheadMode, preset and
// dynamics.bufferMode; then Calcu, then Reset.
struct KYZ_NatureMix_memory {
  KYZ_Dynamic_memory dynamics;
  KYZ_Level_memory meter;
  KYZ_DelayInt_memory lookahead;
  int32_t channels;    // 1 or 2
  int32_t sampleRate;  // frames per second
  int32_t sumOnly;     // 1: the saturated weighted sum, without limiting
  int32_t inputCount;  // 1 to 40
  float weights[kNatureMixMaxInputs];
  int32_t lookaheadMode;  // -1: no look-ahead delay, and gains receives the meter readings
  int32_t preset;         // 0 to 3 for mixing, 0 to 7 for the virtual microphone
};
static_assert(sizeof(KYZ_NatureMix_memory) == 240 + 24 + 180 + 16 + 160 + 8,
              "record layout is part of the interface");

// Meter level -150 dB, dynamics gain state 1.0, look-ahead history cleared.
void KYZ_NatureMixReset_API(KYZ_NatureMix_memory* mix);
// Copies channels and sampleRate into dynamics, meter and look-ahead, writes the mixing curve, derives
// dynamics and meter, and sets the look-ahead to 10 frames.
void KYZ_NatureMixCalcu_API(KYZ_NatureMix_memory* mix);
// The same with the virtual-microphone curve, leaving the look-ahead alone.
void KYZ_NatureMixCalcu_API_ForVMic(KYZ_NatureMix_memory* mix);
void KYZ_Options_for_PYXO_NatureMix(KYZ_NatureMix_memory* mix);
void KYZ_Options_for_PYXO_NatureMix_ForVMic(KYZ_NatureMix_memory* mix);
// Mixes n samples per input (interleaved for two channels) into out, with look-ahead; gains receives
// per frame what the dynamics' bufferMode selects (may be null when it selects nothing).
void KYZ_NatureMixRun_API(KYZ_NatureMix_memory* mix, const int16_t* const* inputs, int n, int16_t* out,
                          float* gains);
// The same without the look-ahead delay.
void KYZ_NatureMixRun_APItmp(KYZ_NatureMix_memory* mix, const int16_t* const* inputs, int n, int16_t* out,
                             float* gains);
// As KYZ_NatureMixRun_APItmp with the caller's weights.
void KYZ_NatureMixRun_API_FIXWeight(KYZ_NatureMix_memory* mix, const float* weights,
                                    const int16_t* const* inputs, int n, int16_t* out, float* gains);
// Limits a float sum (truncated to 32-bit integers) or a 32-bit sum, without look-ahead.
void KYZ_ComlimRun_API(KYZ_NatureMix_memory* mix, const float* in, int n, int16_t* out);
void KYZ_ComlimRun_API_intIshortO(KYZ_NatureMix_memory* mix, const int32_t* in, int n, int16_t* out);

}  // extern "C"
