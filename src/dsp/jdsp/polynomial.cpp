#include "dsp/jdsp/polynomial.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

template <class T>
void Multiply(T* out, unsigned* outLength, const T* a, unsigned aLength, const T* b, unsigned bLength) {
  if (aLength == 0 || bLength == 0) return;
  // Filter design multiplies a few sections at a time, on audio threads at a format change: the
  // scratch is on the stack up to that size.
  constexpr size_t kStackScratch = 64;
  const size_t total = size_t{aLength} + bLength;
  T stackScratch[kStackScratch];
  std::unique_ptr<T[]> heapScratch;
  T* ca = stackScratch;
  if (total > kStackScratch) {
    heapScratch.reset(new (std::nothrow) T[total]);
    if (!heapScratch) return;
    ca = heapScratch.get();
  }
  T* cb = ca + aLength;
  std::copy(a, a + aLength, ca);
  std::copy(b, b + bLength, cb);
  const unsigned n = aLength + bLength - 1;
  for (unsigned k = 0; k < n; ++k) {
    const unsigned jLow = k >= bLength ? k - bLength + 1 : 0;
    const unsigned jHigh = std::min(k, aLength - 1);
    T sum = 0;
    for (unsigned j = jLow; j <= jHigh; ++j) sum += ca[j] * cb[k - j];
    out[k] = sum;
  }
  if (outLength) *outLength = n;
}

}  // namespace

extern "C" {

void KYZ_Polynomial_MUT(float* out, unsigned* outLength, const float* a, unsigned aLength, const float* b,
                        unsigned bLength) {
  Multiply(out, outLength, a, aLength, b, bLength);
}

void KYZ_Polynomial_MUT_d(double* out, unsigned* outLength, const double* a, unsigned aLength,
                          const double* b, unsigned bLength) {
  Multiply(out, outLength, a, aLength, b, bLength);
}

}  // extern "C"
