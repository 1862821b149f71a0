// delay_estimator.h: the echo canceller's far-to-near delay estimator over 65-bin magnitude
// spectra: each spectrum becomes a 32-bit binary spectrum (bit set where a compared bin stands
// above its running mean), and the binary estimator finds the delay in blocks.
// Threads: a record belongs to one caller at a time; no locks, no allocation after creation.
#pragma once

#include <cstdint>

#include "aec/delay/binary_delay_estimator.h"

extern "C" {

struct AecmaecDelayEstimator {
  int32_t* meanFarSpectrum;  // 15 fraction bits, spectrumSize bins
  int32_t* meanNearSpectrum;
  int32_t farMeanInitialised;
  int32_t nearMeanInitialised;
  int32_t spectrumSize;
  int32_t firstBin;
  int32_t lastBin;
  PYXO_BinaryDelayEstimator* binary;
};

constexpr int kDelayEstimatorMinSpectrum = 43;

// Null when spectrumSize is below 43 or without memory.
AecmaecDelayEstimator* AecmaecCreateDelayEstimator(int spectrumSize, int maxDelay, int lookahead);
void AecmaecFreeDelayEstimator(AecmaecDelayEstimator* e);
// Compared bins 8 ... 39 from 16 kHz up, 12 ... 43 below; clears both means and the binary
// estimator. 0; -1 for null or when the compared bins do not fit the spectrum size.
int AecmaecInitDelayEstimator(AecmaecDelayEstimator* e, int rate);
// Mean bit counts back to 32 bits and the minimum probability to 16384; -1 for null, else 0.
int AecmaecResetDelayEstimator(AecmaecDelayEstimator* e);
// One block of far and near magnitudes with their scales (fraction bits, 0 ... 15): the delay in
// blocks, -2 while none is known; -1 for null arguments, a scale outside 0 ... 15 or a spectrum
// size other than the created one.
int AecmaecDelayEstimatorProcessFix(AecmaecDelayEstimator* e, const uint16_t* far, const uint16_t* near,
                                    int spectrumSize, int farScale, int nearScale);
// The binary spectrum of the compared bins (bit i for bin firstBin + i), updating their means.
uint32_t BinarySpectrumFix(const AecmaecDelayEstimator* e, const uint16_t* spectrum, int32_t* mean, int scale,
                           int32_t* initialised);

}  // extern "C"
