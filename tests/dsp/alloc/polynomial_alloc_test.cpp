// The render mix designs its post filters again at a format change, on the render thread: the
// product of its sections takes nothing from the heap, also when the product overwrites an input.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsp/jdsp/polynomial.h"
#include "support/alloc/alloc_counter.h"

namespace {

uint64_t SelfCount() {
  const long self = kyz_alloc::CurrentTid();
  for (const kyz_alloc::ThreadAllocations& t : kyz_alloc::Snapshot()) {
    if (t.tid == self) return t.count;
  }
  return 0;
}

TEST(PolynomialAlloc, SectionProductsAllocateNothingAndMayOverwriteAnInput) {
  // (1 + 2x + 3x^2)(4 + 5x + 6x^2) = 4 + 13x + 28x^2 + 27x^3 + 18x^4, exactly in floats.
  float a[5] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f};
  const float b[3] = {4.0f, 5.0f, 6.0f};
  float out[5] = {};
  unsigned n = 0;
  double ad[5] = {1.0, 2.0, 3.0, 0.0, 0.0};
  const double bd[3] = {4.0, 5.0, 6.0};
  unsigned nd = 0;
  kyz_alloc::Arm();
  KYZ_Polynomial_MUT(out, &n, a, 3, b, 3);
  KYZ_Polynomial_MUT(a, &n, a, 3, b, 3);  // in place
  KYZ_Polynomial_MUT_d(ad, &nd, ad, 3, bd, 3);
  kyz_alloc::Disarm();
  EXPECT_EQ(0u, SelfCount());
  const float want[5] = {4.0f, 13.0f, 28.0f, 27.0f, 18.0f};
  ASSERT_EQ(5u, n);
  ASSERT_EQ(5u, nd);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(want[k], out[k]) << k;
    EXPECT_EQ(want[k], a[k]) << k;
    EXPECT_EQ(static_cast<double>(want[k]), ad[k]) << k;
  }
}

// Past the stack scratch the product still comes out whole.
TEST(PolynomialAlloc, LongProductsStillMultiply) {
  std::vector<double> a(50, 1.0), b(40, 1.0), out(89, 0.0);
  unsigned n = 0;
  KYZ_Polynomial_MUT_d(out.data(), &n, a.data(), 50, b.data(), 40);
  ASSERT_EQ(89u, n);
  for (unsigned k = 0; k < n; ++k)
    EXPECT_EQ(static_cast<double>(std::min({k + 1, 89 - k, 40u})), out[k]) << k;
}

}  // namespace
