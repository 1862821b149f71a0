/*
 * Transforms real data in place through a shared radix-2 core, which gets its sines and cosines
 * from lambdas here, and moves spectra between the half-complex layout and separate re and im
 * arrays. The Hilbert transform chains the forward pass, a rotation of the bins and the inverse.
 * The spectrum helpers check just n >= 2 and count on the caller for a valid length.
 */
#include "dsp/radix2/jdsp_rfft.h"

#include <cmath>

#include "dsp/radix2/jdsp_radix2_core.h"

namespace {

constexpr float kSqrt2 = 1.4142135f;

bool Usable(int n) { return kyz_dsp::JdspStages(n, kyz_dsp::kJdspRealMaxStages) > 0; }

}  // namespace

extern "C" {

void KYZ_jdsprfft(float* x, int n) {
  if (!Usable(n)) return;
  kyz_dsp::JdspRealForward(x, n, [](int, int, float a, float* c, float* s) {
    *c = std::cos(a);
    *s = std::sin(a);
  });
}

void KYZ_jdspirfft(float* x, int n) {
  const int m = kyz_dsp::JdspStages(n, kyz_dsp::kJdspRealMaxStages);
  if (m < 1) return;
  kyz_dsp::JdspRealInverse(
      x, n, m,
      [](int, int j, int N, float* c1, float* s1, float* c3, float* s3) {
        const float a = static_cast<float>(j) * (kyz_dsp::kJdspTwoPi / static_cast<float>(N));
        const float a3 = 3.0f * a;
        *c1 = std::cos(a);
        *s1 = std::sin(a);
        *c3 = std::cos(a3);
        *s3 = std::sin(a3);
      },
      [](float v) { return v / kSqrt2; });
}

void KYZ_jdsphilbtf(float* x, int n) {
  if (!Usable(n)) return;
  KYZ_jdsprfft(x, n);
  // Times -i turns re + i*im into im - i*re, so the pair swaps and the old real part goes in
  // negated: 3 + 4i becomes 4 - 3i.
  for (int k = 1; k < n / 2; ++k) {
    const float re = x[k];
    x[k] = x[n - k];
    x[n - k] = -re;
  }
  // Bins 0 and n/2 have no imaginary slot, so a rotated value could not be stored there.
  x[0] = 0.0f;
  x[n / 2] = 0.0f;
  KYZ_jdspirfft(x, n);
}

void KYZ_rfftouttoXk_N2(float* re, float* im, const float* x, int n) {
  if (n < 2) return;
  const int half = n / 2;
  re[0] = x[0];
  im[0] = 0.0f;
  re[half] = x[half];
  im[half] = 0.0f;
  for (int k = 1; k < half; ++k) {
    re[k] = x[k];
    im[k] = x[n - k];
  }
}

void KYZ_rfftouttoXk(float* re, float* im, const float* x, int n) {
  KYZ_rfftouttoXk_N2(re, im, x, n);
  for (int k = n / 2 + 1; k < n; ++k) {
    re[k] = re[n - k];
    im[k] = -im[n - k];
  }
}

void KYZ_Xk_N2toirfftin(float* x, const float* re, const float* im, int n) {
  if (n < 2) return;
  const int half = n / 2;
  x[0] = re[0];
  x[half] = re[half];
  for (int k = 1; k < half; ++k) {
    x[k] = re[k];
    x[n - k] = im[k];
  }
}

void KYZ_rfftmut(float* out, const float* A, const float* B, int n) {
  if (n < 2) return;
  const int half = n / 2;
  out[0] = A[0] * B[0];
  out[half] = A[half] * B[half];
  for (int k = 1; k < half; ++k) {
    // A[k] and B[k] are read again for the imaginary part after out[k] is written, hence the
    // separate output.
    out[k] = A[k] * B[k] - A[n - k] * B[n - k];
    out[n - k] = A[k] * B[n - k] + B[k] * A[n - k];
  }
}

}  // extern "C"
