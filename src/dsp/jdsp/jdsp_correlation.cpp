/*
 * Two normalised similarity measures, one of a signal against its own past and one between two
 * signals with their means removed; both gather their sums in single precision before a final
 * division.
 */
#include "dsp/jdsp/jdsp_correlation.h"

#include <cmath>

extern "C" {

float KYZ_JDSP_NCCF(const int16_t* x, int lag, int n) {
  float cross = 0.0f;
  float energyNow = 0.0f;
  float energyLag = 0.0f;
  for (int i = 0; i < n; ++i) {
    const int32_t now = x[i];
    const int32_t past = x[i - lag];
    // A product of two 16-bit samples is at most 2^30 in magnitude, so it fits in 32 bits.
    cross += static_cast<float>(now * past);
    energyNow += static_cast<float>(now * now);
    energyLag += static_cast<float>(past * past);
  }
  return static_cast<float>(static_cast<double>(cross) /
                            std::sqrt(static_cast<double>(energyNow) * static_cast<double>(energyLag)));
}

float KYZ_JDSP_rXY(const int16_t* x, const int16_t* y, int n) {
  if (n < 1) return 0.0f;
  float meanX = 0.0f;
  float meanY = 0.0f;
  for (int i = 0; i < n; ++i) {
    meanX += x[i];
    meanY += y[i];
  }
  meanX /= static_cast<float>(n);
  meanY /= static_cast<float>(n);
  float cov = 0.0f;
  float varX = 0.0f;
  float varY = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float dx = x[i] - meanX;
    const float dy = y[i] - meanY;
    cov += dx * dy;
    varX += dx * dx;
    varY += dy * dy;
  }
  cov /= static_cast<float>(n);
  varX /= static_cast<float>(n);
  varY /= static_cast<float>(n);
  // When either variance is 0 so is cov, and the small term makes the result 0 instead of 0 / 0.
  return cov / (std::sqrt(varX * varY) + 1e-10f);
}

}  // extern "C"
