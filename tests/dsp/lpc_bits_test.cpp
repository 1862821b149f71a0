// Linear prediction, bit utilities, sorting and the fast down-sampler.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/util/bit_sort_utils.h"
#include "dsp/util/downsample_fast.h"
#include "dsp/util/linear_prediction.h"

TEST(LinearPrediction, DurbinOfAFirstOrderProcess) {
  // The autocorrelation is 0.5^k. The first step gives a[1] = -0.5/1 and leaves the error 1 - 0.25
  // = 0.75. The second has nothing left to explain, as 0.25 - 0.5 * 0.5 = 0, so a[2] stays 0 and
  // the error stays 0.75.
  const double r[3] = {1.0, 0.5, 0.25};
  double a[3] = {};
  double err = 0;
  KYZ_durbin(r, 2, a, &err);
  EXPECT_DOUBLE_EQ(a[0], 1.0);
  EXPECT_DOUBLE_EQ(a[1], -0.5);
  EXPECT_NEAR(a[2], 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(err, 0.75);
}

TEST(LinearPrediction, BurgFirstCoefficient) {
  const double x[5] = {1, 2, 4, 8, 16};
  double a[2] = {};
  double err = 0;
  KYZ_seek_ar_burg(x, 5, 1, a, &err);
  EXPECT_DOUBLE_EQ(a[0], 1.0);
  // Burg's k is -2 * sum x[t]x[t-1] / sum (x[t]^2 + x[t-1]^2) = -2 * 170 / (340 + 85) = -0.8.
  EXPECT_DOUBLE_EQ(a[1], -0.8);
  // E = sum x^2 / n, then (1 - k^2).
  EXPECT_NEAR(err, (341.0 / 5.0) * (1 - 0.64), 1e-12);
}

TEST(LinearPrediction, BothMethodsRecoverAnAutoregressiveProcess) {
  // x[t] = 1.3 x[t-1] - 0.6 x[t-2] + e[t]: A(z) = 1 - 1.3 z^-1 + 0.6 z^-2.
  std::vector<double> x(4000);
  uint32_t s = 12345;
  double x1 = 0, x2 = 0;
  for (double& v : x) {
    // Unsigned arithmetic wraps at 2^32, so the sequence is the same on every run. Its top 24 bits
    // give e in [-0.5, 0.5).
    s = s * 1664525u + 1013904223u;
    const double e = (static_cast<double>(s >> 8) / (1 << 24)) - 0.5;
    v = 1.3 * x1 - 0.6 * x2 + e;
    // x2 has to take the old x1 before x1 is overwritten, or both taps would hold the same sample.
    x2 = x1;
    x1 = v;
  }
  double a[3] = {};
  double err = 0;
  KYZ_seek_ar_burg(x.data(), 4000, 2, a, &err);
  // The coefficients are those of the prediction-error filter A(z), so their signs are opposite to
  // those of the recursion.
  EXPECT_NEAR(a[1], -1.3, 0.05);
  EXPECT_NEAR(a[2], 0.6, 0.05);
  KYZ_seek_ar_LevinsonDurbin(x.data(), 4000, 2, a, &err);
  EXPECT_NEAR(a[1], -1.3, 0.1);
  EXPECT_NEAR(a[2], 0.6, 0.1);
}

TEST(LinearPrediction, OrdersOutsideTheWorkingCopiesWriteNothing) {
  const double x[5] = {1, 2, 4, 8, 16};
  // The sevens are markers. A fit that ran would set a[0] to 1, as the tests above show.
  double a[2] = {7, 7};
  double err = 7;
  KYZ_seek_ar_burg(x, 5, 51, a, &err);
  KYZ_seek_ar_burg(x, 5, 5, a, &err);  // order not below the length
  KYZ_durbin(x, 0, a, &err);
  // The arrays hold far fewer than 1000 elements, so this call relies on the order being refused
  // before any element is touched.
  KYZ_durbin(x, 1000, a, &err);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(err, 7);
}

TEST(BitUtilities, Table) {
  EXPECT_EQ(KYZ_jdspBitCount(0xFFFFFFFFu), 32);
  EXPECT_EQ(KYZ_jdspBitCount(0), 0);
  EXPECT_EQ(KYZ_jdspBitCompare(0xF0F0F0F0u, 0x0F0F0F0Fu), 32);
  EXPECT_EQ(KYZ_jdspBitCompare(5, 4), 1);
  // The words differ in their top and bottom bits. Ignoring one bit drops the top one and leaves
  // 1, while a count of 32 ignores nothing, just like 0.
  EXPECT_EQ(KYZ_jdspBitCompareIgnorethefirstn(0x80000001u, 0, 1), 1);
  EXPECT_EQ(KYZ_jdspBitCompareIgnorethefirstn(0x80000001u, 0, 32), 2);
  EXPECT_EQ(KYZ_jdspBitCompareIgnorethefirstn(0x80000001u, 0, 0), 2);
  // Positions run from 1 at the most significant bit to 32 at the least significant, the reverse
  // of shift counts.
  EXPECT_EQ(KYZ_getbitvalue(0x80000000u, 1), 1);
  EXPECT_EQ(KYZ_getbitvalue(0x80000000u, 2), 0);
  EXPECT_EQ(KYZ_getbitvalue(1u, 32), 1);
  uint32_t w = 0;
  KYZ_setbitvalue(&w, 32, 1);
  EXPECT_EQ(w, 1u);
  KYZ_setbitvalue(&w, 1, 1);
  EXPECT_EQ(w, 0x80000001u);
  // A value other than 0 or 1 leaves the word as it was.
  KYZ_setbitvalue(&w, 32, 2);
  EXPECT_EQ(w, 0x80000001u);
  KYZ_setbitvalue(&w, 32, 0);
  EXPECT_EQ(w, 0x80000000u);
}

TEST(BubbleSort, SortsAscending) {
  double a[4] = {3, 1, 2, 1};
  // The sort works in place and returns its argument; the repeated 1 must survive as two entries.
  EXPECT_EQ(KYZ_BubbleSort(a, 4), a);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[2], 2);
  EXPECT_EQ(a[3], 3);
  KYZ_BubbleSort(a, 0);
}

TEST(DownsampleFast, AveragesWithRoundingAndSaturates) {
  // Coefficients have 12 fractional bits: 1024 is 0.25, so four of them have unit gain.
  const int16_t quarter[4] = {1024, 1024, 1024, 1024};
  const int16_t in[11] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44};
  int16_t out[4] = {};
  ASSERT_EQ(PyxoWebRtcSpl_DownsampleFastC(in, 11, out, 4, quarter, 4, 2, 3), 0);
  // Output i averages in[3+2i-3 .. 3+2i], rounded: (2048 + 1024*sum) >> 12.
  EXPECT_EQ(out[0], (4 + 8 + 12 + 16) / 4);
  EXPECT_EQ(out[1], (12 + 16 + 20 + 24) / 4);
  EXPECT_EQ(out[3], (28 + 32 + 36 + 40) / 4);

  const int16_t loud[8] = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767};
  // Each 4096 is 1.0, giving a gain of 4: 4 * 32767 = 131068 has to clamp to 32767 instead of
  // wrapping.
  const int16_t heavy[4] = {4096, 4096, 4096, 4096};
  ASSERT_EQ(PyxoWebRtcSpl_DownsampleFastC(loud, 8, out, 2, heavy, 4, 2, 3), 0);
  EXPECT_EQ(out[0], 32767);
  const int16_t quiet[8] = {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768};
  ASSERT_EQ(PyxoWebRtcSpl_DownsampleFastC(quiet, 8, out, 2, heavy, 4, 2, 3), 0);
  EXPECT_EQ(out[0], -32768);
}

TEST(DownsampleFast, RefusesShortInputsAndReadsBeforeTheInput) {
  const int16_t c[4] = {1024, 1024, 1024, 1024};
  const int16_t in[16] = {};
  int16_t out[4] = {5, 5, 5, 5};
  // The last output reads in[3 * 2 + 3] = in[9], so 9 samples are one too few.
  EXPECT_EQ(PyxoWebRtcSpl_DownsampleFastC(in, (4 - 1) * 2 + 3, out, 4, c, 4, 2, 3), -1);
  EXPECT_EQ(PyxoWebRtcSpl_DownsampleFastC(in, 16, out, 0, c, 4, 2, 3), -1);
  EXPECT_EQ(PyxoWebRtcSpl_DownsampleFastC(in, 16, out, 4, c, 0, 2, 3), -1);
  // With a delay of 2, four coefficients would make the first output reach back to in[-1].
  EXPECT_EQ(PyxoWebRtcSpl_DownsampleFastC(in, 16, out, 4, c, 4, 2, 2), -1);
  EXPECT_EQ(PyxoWebRtcSpl_DownsampleFastC(in, 16, out, 4, c, 4, 0, 3), -1);
  EXPECT_EQ(out[0], 5);
}
