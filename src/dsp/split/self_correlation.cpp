/*
 * Measures how alike two stretches of the same 16-bit block are, and whether a block is quiet. The
 * correlations accumulate in float, so long sums lose low-order bits instead of overflowing an
 * integer. Callers must keep both offsets plus length inside the block, as no bounds are checked.
 */
#include "dsp/split/self_correlation.h"

#include <cmath>

namespace {

constexpr float kSilenceDb = -65.0f;
constexpr float kFullScale = 32768.0f;

}  // namespace

extern "C" {

float cross_correlation_self(const int16_t* x, int offset1, int offset2, int length) {
  return cross_correlation_subsampled_self(x, offset1, offset2, length, 1);
}

float cross_correlation_subsampled_self(const int16_t* x, int offset1, int offset2, int length, int step) {
  if (step < 1) step = 1;
  float sum = 0.0f;
  for (int i = 0; i < length; i += step) sum += static_cast<float>(int32_t{x[offset1 + i]} * x[offset2 + i]);
  return sum;
}

float normalized_cross_correlation_self(const int16_t* x, int offset1, int offset2, int length, int step,
                                        float* norm) {
  if (step < 1) step = 1;
  float c = 0.0f, e1 = 0.0f, e2 = 0.0f;
  for (int i = 0; i < length; i += step) {
    const int32_t a = x[offset1 + i];
    const int32_t b = x[offset2 + i];
    // The largest product, -32768 squared, is 2^30 and still fits in 32 bits.
    c += static_cast<float>(a * b);
    e1 += static_cast<float>(a * a);
    e2 += static_cast<float>(b * b);
  }
  float n = std::sqrt(e1 * e2);
  // The floor of 1 makes an all-zero stretch return 0 instead of dividing by zero.
  if (!(n >= 1.0f)) n = 1.0f;
  *norm = n;
  return c / n;
}

int isSilence(const int16_t* x, int n, int parts) {
  // This test comes first, so an empty block with parts = 0 answers 0, not 1.
  if (parts < 1) return 0;
  if (n <= 0) return 1;
  int segment = n / parts;
  if (segment < 1) segment = 1;
  float energy = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float v = x[i] / kFullScale;
    energy += v * v;
    if ((i > 0 && i % segment == 0) || i == n - 1) {
      // All-zero energy gives a logarithm of minus infinity, which counts as silent. The threshold
      // matches an RMS of about 18 in 16-bit units.
      if (10.0f * std::log10(energy / static_cast<float>(segment)) > kSilenceDb) return 0;
      energy = 0.0f;
    }
  }
  return 1;
}

}  // extern "C"
