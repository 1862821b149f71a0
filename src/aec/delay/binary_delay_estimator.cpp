/*
 * Each call pushes a far and a near spectrum into histories, compares one near block with every
 * stored far block and smooths the differing-bit counts per delay. The lowest mean names a
 * candidate, which must pass an instantaneous test on depth and level and, with robust validation,
 * a histogram test against the last delay. The accepted delay stays in the record and is returned
 * until another replaces it. A record must be created and then initialised before its first block,
 * since creation leaves the means and thresholds at zero.
 */
#include "aec/delay/binary_delay_estimator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kShiftsAtZero = 13;
constexpr int32_t kShiftsLinearSlope = 3;
constexpr int32_t kProbabilityOffset = 1024;      // 2 bits
constexpr int32_t kProbabilityLowerLimit = 8704;  // 17 bits
constexpr int32_t kProbabilityMinSpread = 2816;   // 5.5 bits
constexpr float kQ14Scaling = 1.0f / 16384.0f;
constexpr float kHistogramMax = 3000.0f;
constexpr float kLastHistogramMax = 250.0f;
constexpr float kMinHistogramThreshold = 1.5f;
constexpr int32_t kMinRequiredHits = 10;
constexpr int32_t kMaxHitsWhenPossiblyNonCausal = 10;
constexpr int32_t kMaxHitsWhenPossiblyCausal = 1000;
constexpr float kFractionSlope = 0.05f;
constexpr float kMinFractionWhenPossiblyCausal = 0.5f;
constexpr float kMinFractionWhenPossiblyNonCausal = 0.25f;

int BitCount(uint32_t x) { return __builtin_popcount(x); }

void UpdateStatistics(PYXO_BinaryDelayEstimator* b, int candidate, int32_t valleyDepthQ14, int32_t bestQ14) {
  const float valley = static_cast<float>(valleyDepthQ14) * kQ14Scaling;
  float decreaseInLastSet = valley;
  // A candidate below the last delay needs 10 hits in a row before the old set loses the full
  // valley; one above it needs 1000.
  const int32_t slowHits =
      candidate < b->lastDelay ? kMaxHitsWhenPossiblyNonCausal : kMaxHitsWhenPossiblyCausal;
  if (candidate != b->lastCandidate) {
    b->candidateHits = 0;
    b->lastCandidate = candidate;
  }
  ++b->candidateHits;
  b->histogram[candidate] = std::min(b->histogram[candidate] + valley, kHistogramMax);
  // Until the candidate has been seen often, the set around the last delay loses only the cost
  // difference between the two places.
  if (b->candidateHits < slowHits) {
    // Example: a mean of 9000 at the old delay against a best of 5000 costs the old set 4000 /
    // 16384, about 0.24 per block.
    decreaseInLastSet = static_cast<float>(b->meanBitCounts[b->compareDelay] - bestQ14) * kQ14Scaling;
  }
  for (int i = 0; i < b->historySize; ++i) {
    // Each set spans two delays below its centre to one above. With last delay 10 and candidate
    // 12, delays 8 ... 11 lose the last-set amount, 12 and 13 lose nothing, and the others lose
    // the whole valley.
    const bool inLastSet = i >= b->lastDelay - 2 && i <= b->lastDelay + 1 && i != candidate;
    const bool inCandidateSet = i >= candidate - 2 && i <= candidate + 1;
    if (inLastSet) {
      b->histogram[i] -= decreaseInLastSet;
    } else if (!inCandidateSet) {
      b->histogram[i] -= valley;
    }
    if (b->histogram[i] < 0.0f) b->histogram[i] = 0.0f;
  }
}

// Sets how much of the old delay's histogram a candidate must reach. With no allowed offset, 4
// blocks above needs 0.8 and 10 or more needs 0.5; 5 blocks below needs 0.5 and 15 or more needs
// all of it. At least 1.5 and more than 10 consecutive hits are required in any case.
bool HistogramAgrees(const PYXO_BinaryDelayEstimator* b, int candidate) {
  float fraction = 1.0f;
  const int difference = candidate - b->lastDelay;
  if (difference > b->allowedOffset) {
    fraction = std::max(1.0f - kFractionSlope * static_cast<float>(difference - b->allowedOffset),
                        kMinFractionWhenPossiblyCausal);
  } else if (difference < 0) {
    fraction =
        std::min(kMinFractionWhenPossiblyNonCausal - kFractionSlope * static_cast<float>(difference), 1.0f);
  }
  const float threshold = std::max(b->histogram[b->compareDelay] * fraction, kMinHistogramThreshold);
  return b->histogram[candidate] >= threshold && b->candidateHits > kMinRequiredHits;
}

}  // namespace

extern "C" {

void PYXO_iMeanEstimatorFix(int32_t value, int shifts, int32_t* mean) {
  // The difference is taken in 64 bits so that it cannot overflow. A difference smaller than 2 to
  // the power of shifts moves nothing: 15 with a shift of 4 leaves the mean as it was.
  const int64_t diff = static_cast<int64_t>(value) - *mean;
  const int s = std::clamp(shifts, 0, 62);
  const int64_t step = diff < 0 ? -((-diff) >> s) : diff >> s;
  *mean = static_cast<int32_t>(*mean + step);
}

PYXO_BinaryDelayEstimator* PYXO_iCreateBinaryDelayEstimator(int maxDelay, int lookahead) {
  // The upper bounds keep the sum, and the sizes made from it, within int.
  if (maxDelay < 0 || lookahead < 0 || maxDelay > (1 << 20) || lookahead > (1 << 20)) return nullptr;
  const int history = maxDelay + lookahead;
  if (history < 2) return nullptr;
  auto* b = static_cast<PYXO_BinaryDelayEstimator*>(std::calloc(1, sizeof(PYXO_BinaryDelayEstimator)));
  if (!b) return nullptr;
  b->historySize = history;
  b->nearHistorySize = lookahead + 1;
  // The extra element here and in the histogram is the place compareDelay points to before any
  // delay is accepted.
  b->meanBitCounts = static_cast<int32_t*>(std::calloc(history + 1, sizeof(int32_t)));
  b->farBitCounts = static_cast<int32_t*>(std::calloc(history, sizeof(int32_t)));
  b->bitCounts = static_cast<int32_t*>(std::calloc(history, sizeof(int32_t)));
  b->farHistory = static_cast<uint32_t*>(std::calloc(history, sizeof(uint32_t)));
  b->nearHistory = static_cast<uint32_t*>(std::calloc(lookahead + 1, sizeof(uint32_t)));
  b->histogram = static_cast<float*>(std::calloc(history + 1, sizeof(float)));
  // The record was zeroed, so arrays that could not be made are null and the common free routine
  // handles a half-built record.
  if (!b->meanBitCounts || !b->farBitCounts || !b->bitCounts || !b->farHistory || !b->nearHistory ||
      !b->histogram) {
    PYXO_iFreeBinaryDelayEstimator(b);
    return nullptr;
  }
  return b;
}

void PYXO_iFreeBinaryDelayEstimator(PYXO_BinaryDelayEstimator* b) {
  if (!b) return;
  std::free(b->meanBitCounts);
  std::free(b->farBitCounts);
  std::free(b->bitCounts);
  std::free(b->farHistory);
  std::free(b->nearHistory);
  std::free(b->histogram);
  std::free(b);
}

void PYXO_iInitBinaryDelayEstimator(PYXO_BinaryDelayEstimator* b) {
  if (!b) return;
  const int h = b->historySize;
  std::memset(b->farBitCounts, 0, sizeof(int32_t) * h);
  std::memset(b->bitCounts, 0, sizeof(int32_t) * h);
  std::memset(b->farHistory, 0, sizeof(uint32_t) * h);
  std::memset(b->nearHistory, 0, sizeof(uint32_t) * b->nearHistorySize);
  for (int i = 0; i <= h; ++i) {
    // Every delay, the spare element included, starts at a mean of 20 differing bits, 10240 in Q9.
    b->meanBitCounts[i] = 20 << 9;
    b->histogram[i] = 0.0f;
  }
  b->minimumProbability = kMaxBitCountsQ9;
  b->lastDelayProbability = kMaxBitCountsQ9;
  b->lastDelay = kBinaryNoDelay;
  b->robustValidation = 1;
  b->allowedOffset = 0;
  b->lastCandidate = kBinaryNoDelay;
  b->compareDelay = h;
  b->candidateHits = 0;
  b->lastDelayHistogram = 0.0f;
  b->worstMean = 0;
  b->bestMean = 0;
}

void iRestBinaryDelayEstimator(PYXO_BinaryDelayEstimator* b) {
  if (!b) return;
  // The histogram and lastDelay survive, so the old delay is still returned until a new candidate
  // is accepted.
  for (int i = 0; i <= b->historySize; ++i) b->meanBitCounts[i] = 20 << 9;
  b->minimumProbability = kMaxBitCountsQ9;
}

int PYXO_iProcessBinarySpectrum(PYXO_BinaryDelayEstimator* b, uint32_t binaryFar, uint32_t binaryNear) {
  if (!b) return kBinaryNoDelay;
  const int h = b->historySize;
  std::memmove(b->farHistory + 1, b->farHistory, sizeof(uint32_t) * (h - 1));
  std::memmove(b->farBitCounts + 1, b->farBitCounts, sizeof(int32_t) * (h - 1));
  b->farHistory[0] = binaryFar;
  b->farBitCounts[0] = BitCount(binaryFar);
  uint32_t nearSpectrum = binaryNear;
  if (b->nearHistorySize > 1) {
    std::memmove(b->nearHistory + 1, b->nearHistory, sizeof(uint32_t) * (b->nearHistorySize - 1));
    b->nearHistory[0] = binaryNear;
    // The near block used is lookahead blocks old, so the returned delay includes the lookahead:
    // with a lookahead of 5, result 5 means that far and near blocks of the same call match.
    nearSpectrum = b->nearHistory[b->nearHistorySize - 1];
  }

  bool updated = false;
  for (int i = 0; i < h; ++i) {
    b->bitCounts[i] = BitCount(nearSpectrum ^ b->farHistory[i]);
    // A far block without set bits says nothing about the delay, so its mean is left alone.
    if (b->farBitCounts[i] > 0) {
      // More far bits make the mean follow faster: 1 bit gives a shift of 13, 16 bits give 10 and
      // all 32 give 7.
      const int shifts = kShiftsAtZero - ((kShiftsLinearSlope * b->farBitCounts[i]) >> 4);
      PYXO_iMeanEstimatorFix(b->bitCounts[i] << 9, shifts, &b->meanBitCounts[i]);
      updated = true;
    }
  }

  int32_t best = kMaxBitCountsQ9;
  int32_t worst = 0;
  int candidate = -1;
  for (int i = 0; i < h; ++i) {
    if (b->meanBitCounts[i] < best) {
      best = b->meanBitCounts[i];
      candidate = i;
    }
    if (b->meanBitCounts[i] > worst) worst = b->meanBitCounts[i];
  }
  // Keeps the index valid should no mean lie below 32 bits.
  if (candidate < 0) candidate = b->lastCandidate >= 0 && b->lastCandidate < h ? b->lastCandidate : 0;
  const int32_t valley = worst - best;

  if (valley > kProbabilityMinSpread && b->minimumProbability > kProbabilityLowerLimit) {
    // The limit only falls here, and never below 17 bits: a best of 9000 gives 10024, while 7000
    // gives 8024, raised to 8704.
    const int32_t threshold = std::max(best + kProbabilityOffset, kProbabilityLowerLimit);
    b->minimumProbability = std::min(b->minimumProbability, threshold);
  }
  // Rises by one each call, so an old, very good match slowly loses its hold and a new delay can
  // beat it.
  ++b->lastDelayProbability;
  bool valid =
      valley > kProbabilityOffset && (best < b->minimumProbability || best < b->lastDelayProbability);

  // With no far bits anywhere in the history nothing new was learned, and the last delay stands.
  if (updated) {
    if (b->robustValidation) {
      UpdateStatistics(b, candidate, valley, best);
      const bool histogram = HistogramAgrees(b, candidate);
      // The histogram never overrules a failed instantaneous test.
      valid = valid && (histogram || b->histogram[candidate] > b->lastDelayHistogram || b->lastDelay < 0);
    }
    if (valid) {
      if (candidate != b->lastDelay) {
        // Capped at 250 although bins can reach 3000, so that a later candidate can still exceed
        // it.
        b->lastDelayHistogram = std::min(b->histogram[candidate], kLastHistogramMax);
        // Runs while compareDelay still names the old delay: its bin is lowered to the new one's
        // level so that it keeps no lead.
        if (b->histogram[candidate] < b->histogram[b->compareDelay]) {
          b->histogram[b->compareDelay] = b->histogram[candidate];
        }
      }
      b->lastDelay = candidate;
      if (best < b->lastDelayProbability) b->lastDelayProbability = best;
      b->compareDelay = b->lastDelay;
    }
  }
  b->worstMean = worst;
  b->bestMean = best;
  return b->lastDelay;
}

}  // extern "C"
