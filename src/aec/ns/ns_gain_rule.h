// ns_gain_rule.h: the noise suppressor's spectral gain (log-spectral amplitude estimator with a
// speech-presence probability and a floor, on 24 perceptual bands or per bin), its echo clamps and
// echo-mode decision, the network coupling and the comfort noise, with the small spectral helpers.
// Threads: works on one instance, under the instance's one-thread-at-a-time rule.
#pragma once

#include <cstdint>

#include "aec/ns/ns_inst.h"

extern "C" {

constexpr int kNsMedianMax = 960;

// One frame's gain applied to the packed spectrum S in place. P: near-end power, Nn: noise estimate,
// Er: residual echo estimate or null (no echo reference); presence receives one value per band.
void NoiseSuppress(const float* P, float* Nn, const float* Er, float* presence, KYZ_PYXO_NsInst* inst,
                   float* S, int fftLen);

// Clears the 24 sums, then adds value * weight of each bin to its two bands.
void KYZ_PYXO_Bin2Bark(const float* binValues, float* bandSums, int binCount, const int16_t* lower,
                       const int16_t* upper, const float* lowerWeight, const float* upperWeight);
// bin value = band[lower] * lower weight + band[upper] * upper weight.
void KYZ_PYXO_Bark2Bin(float* binValues, const float* bandValues, int binCount, const int16_t* lower,
                       const int16_t* upper, const float* lowerWeight, const float* upperWeight);
// The same for a 20 ms transform (twice the bins of the table): table entry i takes bins 2i and 2i+1,
// the last entry the last bin alone.
void KYZ_PYXO_Bin2Bark_Update(const float* binValues, float* bandSums, int binCount, const int16_t* lower,
                              const int16_t* upper, const float* lowerWeight, const float* upperWeight);
void KYZ_PYXO_Bark2Bin_Update(float* binValues, const float* bandValues, int binCount, const int16_t* lower,
                              const int16_t* upper, const float* lowerWeight, const float* upperWeight);
// DC x 0, Nyquist x gains[bins-1], bin k x gains[k] for 1 <= k <= bins-2 (packed spectrum).
void KYZ_PYXO_MultiByGain(float* packed, const float* gains, int reserved, int bins);
// The gain table entry trunc(100 * clamp(v, 0.01, 5.12) + 0.5).
float KYZ_PYXO_exp_expint(float v);
// Median (element count/2 of the sorted copy) of 1 ... 960 values; 0 for any other count.
float KYZ_PYXO_GetMedian(const float* values, int count);
// Largest or smallest value; the first value when count < 2.
float KYZ_PYXO_GetMax(const float* values, int count);
float KYZ_PYXO_GetMin(const float* values, int count);
// sum / count; 0 for count < 1.
float KYZ_PYXO_ns_mean(const float* values, int count);
// Saturates to 16 bits, truncating toward zero.
void KYZ_PYXO_Float2Short(const float* in, int16_t* out, int count);

}  // extern "C"
