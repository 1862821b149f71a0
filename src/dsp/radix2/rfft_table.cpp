/*
 * Computes the sines and cosines of the real FFT pair once per length and replays them from a
 * caller-owned record through the same core as the on-the-fly transforms. A Calcu must fill the
 * record before a Run, and both address it through Position, so row and column mean the same on
 * each side. A Run leaves x alone when the record is empty or was built for another length.
 */
#include "dsp/radix2/rfft_table.h"

#include <cmath>

#include "dsp/radix2/jdsp_radix2_core.h"

namespace {

constexpr float kInvSqrt2 = 0.70710677f;

int Position(int row, int j) { return row * kRfftTableRowLength + j; }

int Stages(int n) { return kyz_dsp::JdspStages(n, kyz_dsp::kJdspRealMaxStages); }

}  // namespace

extern "C" {

void KYZ_rfftCalcu_API(KYZ_rfftTable* t, int n) {
  const int m = Stages(n);
  t->m = m > 0 ? m : 0;
  if (m < 1) return;
  // The angles are accumulated exactly as the on-the-fly transform accumulates them.
  for (int q = 2, stage = 3; 4 * q <= n; q *= 2, ++stage) {
    const float e = kyz_dsp::kJdspTwoPi / static_cast<float>(4 * q);
    float a = 0.0f;
    for (int j = 1; j < q; ++j) {
      // Summing e can round differently from j * e, so a product here would lose the bit-for-bit
      // match.
      a += e;
      // At n = 524288 the last write is stage 19, j = 131071, index 1376255, the final element of
      // the array.
      t->cosRows[Position(stage, j)] = std::cos(a);
      t->sinRows[Position(stage, j)] = std::sin(a);
    }
  }
}

void KYZ_rfftRun_API(const KYZ_rfftTable* t, float* x, int n) {
  if (t->m < 1 || Stages(n) != t->m) return;
  kyz_dsp::JdspRealForward(x, n, [t](int stage, int j, float, float* c, float* s) {
    *c = t->cosRows[Position(stage, j)];
    *s = t->sinRows[Position(stage, j)];
  });
}

void KYZ_irfftCalcu_API(KYZ_irfftTable* t, int n) {
  const int m = Stages(n);
  t->m = m > 0 ? m : 0;
  t->invSqrt2 = kInvSqrt2;
  if (m < 1) return;
  for (int stage = 1; stage < m; ++stage) {
    const int N = n >> (stage - 1);
    // Below N = 16, N / 8 is at most 1 and the loop from j = 1 has nothing to store.
    if (N < 16) continue;
    for (int j = 1; j < N / 8; ++j) {
      const float a = static_cast<float>(j) * (kyz_dsp::kJdspTwoPi / static_cast<float>(N));
      const float a3 = 3.0f * a;
      const int p = Position(stage, j);
      t->cos1[p] = std::cos(a);
      t->sin1[p] = std::sin(a);
      t->cos3[p] = std::cos(a3);
      t->sin3[p] = std::sin(a3);
    }
  }
}

void KYZ_irfftRun_API(const KYZ_irfftTable* t, float* x, int n) {
  if (t->m < 1 || Stages(n) != t->m) return;
  const float invSqrt2 = t->invSqrt2;
  kyz_dsp::JdspRealInverse(
      x, n, t->m,
      [t](int stage, int j, int, float* c1, float* s1, float* c3, float* s3) {
        const int p = Position(stage, j);
        *c1 = t->cos1[p];
        *s1 = t->sin1[p];
        *c3 = t->cos3[p];
        *s3 = t->sin3[p];
      },
      [invSqrt2](float v) { return v * invSqrt2; });
}

}  // extern "C"
