/*
 * Computes the same transform two ways: a direct double sum for any length, and an in-place FFT
 * that bit-reverses the input, then merges blocks of doubling size. Both ignore invalid arguments
 * silently.
 */
#include "dsp/radix2/jdsp_fft.h"

#include <cmath>

#include "dsp/radix2/jdsp_radix2_core.h"

namespace {

constexpr double kDftTwoPi = 6.28318530718;
constexpr double kFftPi = 3.14159265359;

}  // namespace

extern "C" {

void KYZ_dft(const double* xr, const double* xi, double* Xr, double* Xi, int n, int sign) {
  if (n < 1 || (sign != 1 && sign != -1)) return;
  const double step = kDftTwoPi / n;
  for (int k = 0; k < n; ++k) {
    double re = 0.0, im = 0.0;
    for (int j = 0; j < n; ++j) {
      // Multiplying from the left keeps the product in double, so k * j cannot overflow an int.
      const double t = step * k * j;
      const double c = std::cos(t), s = std::sin(t);
      re += c * xr[j] + sign * s * xi[j];
      im += c * xi[j] - sign * s * xr[j];
    }
    Xr[k] = sign == -1 ? re / n : re;
    Xi[k] = sign == -1 ? im / n : im;
  }
}

void KYZ_jdspfft(double* re, double* im, int n, int sign) {
  if (kyz_dsp::JdspStages(n, kyz_dsp::kJdspComplexMaxStages) < 1 || (sign != 1 && sign != -1)) return;
  kyz_dsp::JdspBitReverse(re, n);
  kyz_dsp::JdspBitReverse(im, n);
  for (int L = 1; L < n; L *= 2) {
    // L is half the merged block; one rotation per column serves every block, advanced by
    // recurrence instead of new cosines.
    const double c = std::cos(kFftPi / L), s = -sign * std::sin(kFftPi / L);
    double ur = 1.0, ui = 0.0;
    for (int col = 0; col < L; ++col) {
      for (int i = col; i < n; i += 2 * L) {
        const int k = i + L;
        const double tr = ur * re[k] - ui * im[k];
        const double ti = ur * im[k] + ui * re[k];
        re[k] = re[i] - tr;
        im[k] = im[i] - ti;
        re[i] += tr;
        im[i] += ti;
      }
      // ui still needs the old ur, hence the temporary.
      const double t = ur * c - ui * s;
      ui = ur * s + ui * c;
      ur = t;
    }
  }
  if (sign == -1) {
    for (int i = 0; i < n; ++i) {
      re[i] /= n;
      im[i] /= n;
    }
  }
}

}  // extern "C"
