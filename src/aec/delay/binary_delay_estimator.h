// binary_delay_estimator.h: delay between two streams of 32-bit binary spectra: the far-end
// history is searched for the block that differs from the newest near-end block in the fewest
// bits, and a candidate becomes the delay only when it is instantaneously reliable and a histogram
// of past candidates agrees (robust validation). Delays are in blocks; -2 until one is accepted.
// Counts and probabilities carry 9 fraction bits (32 bits = 16384).
// Threads: a record belongs to one caller at a time; no locks, no allocation after creation.
#pragma once

#include <cstdint>

extern "C" {

struct PYXO_BinaryDelayEstimator {
  int32_t* meanBitCounts;  // historySize + 1
  int32_t* farBitCounts;   // historySize
  int32_t* bitCounts;      // historySize
  uint32_t* farHistory;    // historySize, newest first
  uint32_t* nearHistory;   // lookahead + 1
  int32_t minimumProbability;
  int32_t lastDelayProbability;
  int32_t lastDelay;
  int32_t historySize;
  int32_t nearHistorySize;
  int32_t robustValidation;
  int32_t allowedOffset;
  int32_t lastCandidate;
  int32_t compareDelay;
  int32_t candidateHits;
  float* histogram;  // historySize + 1
  float lastDelayHistogram;
  int32_t worstMean;  // of the last call
  int32_t bestMean;
};

constexpr int32_t kBinaryNoDelay = -2;
constexpr int32_t kMaxBitCountsQ9 = 32 << 9;

// Null unless maxDelay and lookahead are both >= 0 and their sum (the history size) is >= 2, or
// without memory. The arrays start zeroed.
PYXO_BinaryDelayEstimator* PYXO_iCreateBinaryDelayEstimator(int maxDelay, int lookahead);
void PYXO_iFreeBinaryDelayEstimator(PYXO_BinaryDelayEstimator* b);
// Clears the histories and restarts every statistic.
void PYXO_iInitBinaryDelayEstimator(PYXO_BinaryDelayEstimator* b);
// Mean bit counts back to 32 bits and the minimum probability to 16384; nothing else.
void iRestBinaryDelayEstimator(PYXO_BinaryDelayEstimator* b);
// One block: stores binaryFar and returns the delay (kBinaryNoDelay until one is accepted).
int PYXO_iProcessBinarySpectrum(PYXO_BinaryDelayEstimator* b, uint32_t binaryFar, uint32_t binaryNear);
// mean += (value - mean) >> shifts, the shift applied to the magnitude of the step (toward zero).
void PYXO_iMeanEstimatorFix(int32_t value, int shifts, int32_t* mean);

}  // extern "C"
