// dynamic.h: level-driven dynamics: a piecewise-linear static curve of up to eight points maps each
// frame's level (dB) to a gain, smoothed with attack and release coefficients and applied to 16-bit
// audio or to 32-bit sums saturated to 16 bits.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kDynamicMaxPoints = 8;

// Callers write the configuration block (lowSlope .. limitMode, plus bypass, bufferMode and
// channels), then Calcu, then Reset.
struct KYZ_Dynamic_memory {
  float previousGain;  // smoothing state, 1.0 after Reset
  float previousTarget;
  float thresholds[kDynamicMaxPoints];         // derived: input levels (dB) of the points
  float slopeMinus1[kDynamicMaxPoints + 1];    // derived, per segment
  float intercept[kDynamicMaxPoints + 1];      // derived: segment gain (dB) at 0 dB input
  float zeroCrossLevel;                        // derived: input dB where the top segment reaches 0 dB, or -1
  int32_t points;                              // derived: copy of pointCount
  float attack1, attack2, release1, release2;  // derived smoothing coefficients
  int32_t bypass;                              // 1 copies input to output
  int32_t bufferMode;                          // gains returned: 0 none, 1 dB, 2 targets, 3 applied gains
  int32_t channels;                            // 1, or 2 interleaved
  float lowSlope;                              // output dB per input dB below the first point
  float topOutput;                             // output dB at 0 dB input
  float curve[kDynamicMaxPoints][2];           // (input dB, output dB), increasing input
  int32_t pointCount;                          // 1 to 8
  int32_t sampleRate;                          // frames per second; 0 selects fixed coefficients
  float attackMs, releaseMs;
  int32_t limitMode;  // 1 pins the output at 0 dB above zeroCrossLevel (32-bit form)
};
static_assert(sizeof(KYZ_Dynamic_memory) == 240, "record layout is part of the interface");

// previousGain = previousTarget = 1.
void KYZ_DynamicReset_API(KYZ_Dynamic_memory* state);
// Derives thresholds, segments and coefficients from the configuration.
void KYZ_DynamicCalcu_API(KYZ_Dynamic_memory* state);
// One block of n samples; levels holds one level (dB) per frame; gains receives one value per frame as
// bufferMode selects (may be null when bufferMode is 0). in and out may be the same buffer. A channel
// count other than 1 or 2 copies the input through.
void KYZ_DynamicRun_API(KYZ_Dynamic_memory* state, const int16_t* in, const float* levels, int n,
                        int16_t* out, float* gains);
// The same for 32-bit input samples (mix sums), with limitMode.
void KYZ_DynamicRun_API_intinsout(KYZ_Dynamic_memory* state, const int32_t* in, const float* levels, int n,
                                  int16_t* out, float* gains);
// Smooths m targets into gains: falling targets with the attack pair, rising ones with the release pair.
void KYZ_Gain_d_To_Gain(const float* target, float* gain, float* previousGain, float* previousTarget, int m,
                        float attack1, float attack2, float release1, float release2);

}  // extern "C"

namespace kyz_dsp {

// The highest level up to which the 32-bit form gives every frame the same gain (the lowest segment is
// flat and no pin applies below it); -infinity when there is no such range or the state bypasses.
float DynamicFlatCeiling(const KYZ_Dynamic_memory* state);
// KYZ_DynamicRun_API_intinsout for a block whose levels are all finite, negative and at most
// DynamicFlatCeiling(state): the same output, gains and state, without the levels. peak is at least the
// largest magnitude in in (UINT32_MAX when unknown).
void DynamicRunFlat(KYZ_Dynamic_memory* state, const int32_t* in, int n, int16_t* out, float* gains,
                    uint32_t peak);

}  // namespace kyz_dsp
