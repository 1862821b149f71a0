/*
 * Fits a linear predictor by two routes that share the order recursion: a reflection coefficient k
 * updates the lower coefficients and scales the error power by 1 - k*k. One route conditions an
 * autocorrelation of the samples and hands it to the recursion. The other estimates k from forward
 * and backward error arrays, held in memory that is passed in or allocated for the call.
 */
#include "dsp/util/linear_prediction.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr int kMaxDurbinOrder = 999;
constexpr double kWhiteNoiseCorrection = 1.0001;
// Gaussian lag window: exp(-0.5 * (k * 376.8 / 16000)^2).
constexpr double kLagWindowHz = 376.8;
constexpr double kLagWindowRate = 16000.0;

}  // namespace

extern "C" {

void KYZ_durbin(const double* r, int p, double* a, double* err) {
  if (p < 1 || p > kMaxDurbinOrder) return;
  double t[kMaxDurbinOrder + 1];
  a[0] = 1.0;
  double k = -r[1] / r[0];
  a[1] = k;
  double e = (1.0 - k * k) * r[0];
  *err = e;
  // t keeps the previous order's coefficients, because the update of a[j] needs both old a[j] and
  // old a[i - j]. With r[0] = 1 and r[1] = 0.5, order 1 gives k = -0.5 and e = 0.75.
  t[0] = a[0];
  t[1] = a[1];
  for (int i = 2; i <= p; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += t[j] * r[i - j];
    k = -acc / e;
    a[i] = k;
    for (int j = 1; j < i; ++j) a[j] = t[j] + k * t[i - j];
    e *= 1.0 - k * k;
    *err = e;
    for (int j = 0; j <= i; ++j) t[j] = a[j];
  }
}

void KYZ_seek_ar_LevinsonDurbin(const double* x, int n, int p, double* a, double* err) {
  if (p < 1 || p > kMaxDurbinOrder) return;
  double r[kMaxDurbinOrder + 1];
  for (int k = 0; k <= p; ++k) {
    double sum = 0.0;
    // A lag of n or more never enters the loop and yields 0.
    for (int j = 0; j + k < n; ++j) sum += x[j] * x[j + k];
    r[k] = sum;
  }
  r[0] *= kWhiteNoiseCorrection;
  for (int k = 1; k <= p; ++k) {
    const double lag = k * kLagWindowHz / kLagWindowRate;
    r[k] *= std::exp(-0.5 * lag * lag);
  }
  KYZ_durbin(r, p, a, err);
}

void KYZ_seek_ar_burg(const double* x, int n, int p, double* a, double* err) {
  if (p < 1 || p > kyz_dsp::kBurgMaxOrder || n > kyz_dsp::kBurgMaxSamples || p >= n) return;
  std::unique_ptr<double[]> work(new (std::nothrow) double[2 * static_cast<size_t>(n)]);
  if (!work) return;
  kyz_dsp::BurgFit(x, n, p, a, err, work.get());
}

}  // extern "C"

namespace kyz_dsp {

bool BurgFit(const double* x, int n, int p, double* a, double* err, double* work) {
  if (p < 1 || p > kBurgMaxOrder || n > kBurgMaxSamples || p >= n) return false;
  double e = 0.0;
  for (int j = 0; j < n; ++j) e += x[j] * x[j] / n;
  double* f = work;
  double* b = f + n;
  // x may be f itself: the copy then writes each sample onto itself, b starts behind it, and x is
  // not read again.
  for (int j = 0; j < n; ++j) f[j] = b[j] = x[j];
  a[0] = 1.0;
  double previous[kBurgMaxOrder + 1];
  for (int m = 1; m <= p; ++m) {
    double num = 0.0;
    double den = 0.0;
    for (int j = m; j < n; ++j) {
      num += f[j] * b[j - 1];
      den += f[j] * f[j] + b[j - 1] * b[j - 1];
    }
    // Since 2|fb| <= f*f + b*b, k stays within -1 to 1 and e cannot grow.
    const double k = -2.0 * num / den;
    for (int j = 1; j < m; ++j) previous[j] = a[j];
    a[m] = k;
    for (int j = 1; j < m; ++j) a[j] = previous[j] + k * previous[m - j];
    e *= 1.0 - k * k;
    // Both errors of a step come from the values before it: walking down keeps them intact.
    for (int j = n - 1; j >= m + 1; --j) {
      // Taken before the next line overwrites b[j - 1], which this value still needs in its old
      // form.
      const double fj = f[j] + k * b[j - 1];
      b[j - 1] = b[j - 2] + k * f[j - 1];
      f[j] = fj;
    }
  }
  *err = e;
  return true;
}

}  // namespace kyz_dsp
