/*
 * Turns far and near magnitude spectra into 32-bit patterns and hands them to the binary
 * estimator, which finds the delay. Each stream has its own running mean per bin, and a bit tells
 * whether the bin stands above it. The estimator must be created and then initialised with a rate,
 * which chooses the compared bins, before blocks are processed.
 */
#include "aec/delay/delay_estimator.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWideFirstBin = 8;
constexpr int kNarrowFirstBin = 12;
// One compared bin for each bit of the 32-bit pattern.
constexpr int kComparedBins = 32;
constexpr int kMeanShift = 4;
constexpr int kMaxScale = 15;

}  // namespace

extern "C" {

AecmaecDelayEstimator* AecmaecCreateDelayEstimator(int spectrumSize, int maxDelay, int lookahead) {
  if (spectrumSize < kDelayEstimatorMinSpectrum || spectrumSize > (1 << 16)) return nullptr;
  auto* e = static_cast<AecmaecDelayEstimator*>(std::calloc(1, sizeof(AecmaecDelayEstimator)));
  if (!e) return nullptr;
  e->spectrumSize = spectrumSize;
  e->meanFarSpectrum = static_cast<int32_t*>(std::calloc(spectrumSize, sizeof(int32_t)));
  e->meanNearSpectrum = static_cast<int32_t*>(std::calloc(spectrumSize, sizeof(int32_t)));
  e->binary = PYXO_iCreateBinaryDelayEstimator(maxDelay, lookahead);
  // The free routine accepts missing parts, so one path cleans up whichever allocation failed.
  if (!e->meanFarSpectrum || !e->meanNearSpectrum || !e->binary) {
    AecmaecFreeDelayEstimator(e);
    return nullptr;
  }
  return e;
}

void AecmaecFreeDelayEstimator(AecmaecDelayEstimator* e) {
  if (!e) return;
  std::free(e->meanFarSpectrum);
  std::free(e->meanNearSpectrum);
  PYXO_iFreeBinaryDelayEstimator(e->binary);
  std::free(e);
}

int AecmaecInitDelayEstimator(AecmaecDelayEstimator* e, int rate) {
  if (!e) return -1;
  const int first = rate >= 16000 ? kWideFirstBin : kNarrowFirstBin;
  // A spectrum of 43 bins has no bin 43: the narrow-band set would read past it.
  if (first + kComparedBins > e->spectrumSize) return -1;
  e->firstBin = first;
  // Gives 39 or 43. A lastBin of 0 therefore marks an estimator that was never initialised, and
  // processing refuses it.
  e->lastBin = first + kComparedBins - 1;
  PYXO_iInitBinaryDelayEstimator(e->binary);
  std::memset(e->meanFarSpectrum, 0, sizeof(int32_t) * e->spectrumSize);
  std::memset(e->meanNearSpectrum, 0, sizeof(int32_t) * e->spectrumSize);
  e->farMeanInitialised = 0;
  e->nearMeanInitialised = 0;
  return 0;
}

int AecmaecResetDelayEstimator(AecmaecDelayEstimator* e) {
  if (!e) return -1;
  iRestBinaryDelayEstimator(e->binary);
  return 0;
}

uint32_t BinarySpectrumFix(const AecmaecDelayEstimator* e, const uint16_t* spectrum, int32_t* mean, int scale,
                           int32_t* initialised) {
  // Brings the input to 15 fraction bits. The largest case, 65535 shifted by 15, still fits in
  // int32_t.
  const int shift = kMaxScale - scale;
  // The first block with a nonzero compared bin seeds the means at half its values, so they need
  // not climb from zero: 100 at scale 0 becomes 3276800 and its mean 1638400.
  if (!*initialised) {
    for (int i = e->firstBin; i <= e->lastBin; ++i) {
      if (spectrum[i] > 0) {
        mean[i] = (static_cast<int32_t>(spectrum[i]) << shift) >> 1;
        *initialised = 1;
      }
    }
  }
  uint32_t out = 0;
  for (int i = e->firstBin; i <= e->lastBin; ++i) {
    const int32_t s = static_cast<int32_t>(spectrum[i]) << shift;
    PYXO_iMeanEstimatorFix(s, kMeanShift, &mean[i]);
    // Compared after the mean has moved a sixteenth of the way, and strictly: a silent bin with a
    // zero mean gives no bit, so silence from the start yields an empty pattern.
    if (s > mean[i]) out |= 1u << (i - e->firstBin);
  }
  return out;
}

int AecmaecDelayEstimatorProcessFix(AecmaecDelayEstimator* e, const uint16_t* far, const uint16_t* near,
                                    int spectrumSize, int farScale, int nearScale) {
  if (!e || !far || !near || spectrumSize != e->spectrumSize || e->lastBin == 0) return -1;
  if (farScale < 0 || farScale > kMaxScale || nearScale < 0 || nearScale > kMaxScale) return -1;
  // Each stream is compared only with its own mean, so far and near may have different scales and
  // loudness.
  const uint32_t binaryFar = BinarySpectrumFix(e, far, e->meanFarSpectrum, farScale, &e->farMeanInitialised);
  const uint32_t binaryNear =
      BinarySpectrumFix(e, near, e->meanNearSpectrum, nearScale, &e->nearMeanInitialised);
  return PYXO_iProcessBinarySpectrum(e->binary, binaryFar, binaryNear);
}

}  // extern "C"
