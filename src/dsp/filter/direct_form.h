// direct_form.h: the direct-form FIR and recursive block kernels shared by the 16-bit and the float
// filter records. Internal to the library.
// The histories keep the last nb-1 inputs (and na-1 outputs) at their start between calls, so blocks of
// any lengths continue one another; carried outputs below 1e-6 become exact zeros.
#pragma once

#include <cmath>
#include <cstring>

namespace kyz_dsp {

constexpr double kCarryFlushBelow = 1e-6;

// Acc is the accumulator type, convert maps an accumulated value to an output sample.
template <class Acc, class Sample, class Coef, class Out, class Convert>
void FirBlock(Out* out, const Sample* in, int n, Sample* hist, const Coef* b, int nb, Convert convert) {
  if (n <= 0) return;
  const int keep = nb - 1;
  std::memcpy(hist + keep, in, sizeof(Sample) * n);
  for (int i = 0; i < n; ++i) {
    Acc acc = 0;
    for (int k = 0; k < nb; ++k) acc += b[k] * hist[keep + i - k];
    out[i] = convert(acc);
  }
  std::memmove(hist, hist + n, sizeof(Sample) * keep);
}

template <class Acc, class Sample, class Coef, class Hist, class Out, class Convert>
void IirBlock(Out* out, const Sample* in, int n, Hist* yHist, Sample* xHist, const Coef* b, int nb,
              const Coef* a, int na, Convert convert) {
  if (n <= 0) return;
  const int keepX = nb - 1;
  const int keepY = na - 1;
  std::memcpy(xHist + keepX, in, sizeof(Sample) * n);
  for (int i = 0; i < n; ++i) {
    Acc acc = 0;
    for (int k = 0; k < nb; ++k) acc += b[k] * xHist[keepX + i - k];
    for (int k = 1; k < na; ++k) acc -= a[k] * yHist[keepY + i - k];
    yHist[keepY + i] = static_cast<Hist>(acc);
  }
  // Outputs after the whole block, so out may be the input buffer.
  for (int i = 0; i < n; ++i) out[i] = convert(yHist[keepY + i]);
  std::memmove(xHist, xHist + n, sizeof(Sample) * keepX);
  for (int i = 0; i < keepY; ++i) {
    const Hist v = yHist[n + i];
    yHist[i] = std::fabs(v) < static_cast<Hist>(kCarryFlushBelow) ? Hist(0) : v;
  }
}

}  // namespace kyz_dsp
