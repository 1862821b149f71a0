// Correlation measures and the polynomial product against numpy.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/jdsp/jdsp_correlation.h"
#include "dsp/jdsp/polynomial.h"
#include "dsp/support/oracle.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

TEST(JdspCorrelation, AgreesWithNumpy) {
  const auto x = RandomSamples(700, 1);
  const auto y = RandomSamples(300, 2);
  std::vector<int16_t> shifted(300);
  // Half of x plus a third of y stays within about 27306, so it fits 16 bits, and it correlates
  // with x only in part.
  for (int i = 0; i < 300; ++i) shifted[i] = static_cast<int16_t>(x[i] / 2 + y[i] / 3);
  std::vector<OracleJob> jobs;
  const int lags[] = {0, 1, 37, 200};
  for (int lag : lags)
    jobs.push_back(
        {"nccf", {double(lag)}, ToDoubles(std::vector<int16_t>(x.begin(), x.begin() + lag + 400))});
  // The oracle gets both signals in one row, x first and then the mix, 300 samples each.
  std::vector<double> pair = ToDoubles(std::vector<int16_t>(x.begin(), x.begin() + 300));
  const auto s = ToDoubles(shifted);
  pair.insert(pair.end(), s.begin(), s.end());
  jobs.push_back({"pearson", {}, pair});
  const auto want = RunOracle(jobs);
  ASSERT_EQ(want.size(), jobs.size());
  for (size_t j = 0; j < 4; ++j) {
    // The pointer is moved on by the lag because the function also reads that many samples before
    // it; the earliest one read is x[0].
    EXPECT_NEAR(KYZ_JDSP_NCCF(x.data() + lags[j], lags[j], 400), want[j][0], 1e-5) << "lag " << lags[j];
  }
  EXPECT_NEAR(KYZ_JDSP_rXY(x.data(), shifted.data(), 300), want[4][0], 1e-5);
}

TEST(JdspCorrelation, EdgeValues) {
  const int16_t zeros[8] = {};
  // Zero energy never wins a strict comparison.
  const float z = KYZ_JDSP_NCCF(zeros + 4, 4, 4);
  // No ordinary number can fail both this test and the next, so the result has to be a NaN.
  EXPECT_FALSE(z > -1.0f);
  EXPECT_FALSE(z < 2.0f);
  const int16_t ramp[4] = {1, 2, 3, 4};
  EXPECT_NEAR(KYZ_JDSP_rXY(ramp, ramp, 4), 1.0f, 1e-6);
  EXPECT_EQ(KYZ_JDSP_rXY(ramp, ramp, 0), 0.0f);
}

TEST(Polynomial, ProductMatchesNumpyConvolveAndMayOverwriteAnInput) {
  const auto a = RandomDoubles(7, 3);
  const auto b = RandomDoubles(5, 4);
  std::vector<double> in = a;
  in.insert(in.end(), b.begin(), b.end());
  // The argument 7 marks where the first operand ends in the joined input.
  const auto want = RunOracle({{"convolve", {7.0}, in}});
  ASSERT_EQ(want.size(), 1u);

  std::vector<double> outD(11, 0.0);
  unsigned len = 0;
  KYZ_Polynomial_MUT_d(outD.data(), &len, a.data(), 7, b.data(), 5);
  EXPECT_EQ(len, 11u);
  EXPECT_LT(RelativeError(outD, want[0]), 1e-15);

  // In place: the output is the first operand's own storage.
  std::vector<float> af(a.begin(), a.end());
  // The product has 7 + 5 - 1 = 11 terms, so the storage is grown first. Its pointer is taken only
  // afterwards, as growing may move it.
  af.resize(11);
  std::vector<float> bf(b.begin(), b.end());
  KYZ_Polynomial_MUT(af.data(), &len, af.data(), 7, bf.data(), 5);
  EXPECT_EQ(len, 11u);
  EXPECT_LT(RelativeError(ToDoubles(af), want[0]), 1e-6);

  // An empty operand writes nothing.
  float untouched[2] = {9.0f, 9.0f};
  len = 77;
  KYZ_Polynomial_MUT(untouched, &len, af.data(), 0, bf.data(), 5);
  // The length is left alone as well, so a caller cannot tell an empty product by a zero there.
  EXPECT_EQ(len, 77u);
  EXPECT_EQ(untouched[0], 9.0f);
}
