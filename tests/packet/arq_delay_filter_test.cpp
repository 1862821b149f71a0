// The delay filter of the receive-side retransmission, on its worked examples.
#include <gtest/gtest.h>

#include "packet/arq/arq_adapt_filter.h"
#include "support/fake_engine_clock.h"

namespace {

using PyxoARQ::ARQAdaptFilter;

// The floor is reached from the start values: a variance of 4 gives a deviation of 2, and 2.33 x 2
// - 30 = -25.34, so 1 is returned instead.
TEST(ArqDelayFilterTest, StartsWithAnEstimateOfOneMillisecond) {
  ARQAdaptFilter f;
  EXPECT_DOUBLE_EQ(1.0, f.CalculateEstimate()) << "2.33 x 2 - 30 is below 1";
  EXPECT_EQ(2, f.GetDelayEstimate()) << "estimate + 1, rounded";
  EXPECT_EQ(4u, f.GetCurrentVariance());
}

TEST(ArqDelayFilterTest, FirstPacketsGiveNoDelaySample) {
  kyz_test::FakeEngineClock clock;
  ARQAdaptFilter f;
  // The stamps step by a steady 20 ms while the clock steps by 300, 600, 900 and so on. The steps
  // must grow unevenly with the loop, so that arrival and stamp spacing disagree and a used sample
  // cannot come out as zero.
  long long last = 1000;
  for (int i = 1; i <= 2; ++i) {
    clock.AdvanceMs(i * 300);  // arrivals far off their 20 ms spacing
    f.UpdateJitterEstimate(last, last + 20, 100);
    last += 20;
  }
  EXPECT_DOUBLE_EQ(0.0, f.GetNoiseMean()) << "the first two only store and start";
  for (int i = 3; i <= 5; ++i) {
    clock.AdvanceMs(i * 300);
    f.UpdateJitterEstimate(last, last + 20, 100);
    last += 20;
  }
  EXPECT_NE(0.0, f.GetNoiseMean()) << "later packets carry the late arrivals";
}

TEST(ArqDelayFilterTest, TimeStampGoingBackLeavesTheFilterUnchanged) {
  kyz_test::FakeEngineClock clock;
  ARQAdaptFilter f;
  f.UpdateJitterEstimate(1000, 1020, 100);
  f.UpdateJitterEstimate(1020, 1040, 100);
  const double avg = f.GetAvgSize();
  const double var = f.GetNoiseVariance();
  // Two ordinary packets go first because the opening two give no delay sample. A refusal tested
  // on a new filter would prove little.
  f.UpdateJitterEstimate(1040, 1030, 5000);
  EXPECT_DOUBLE_EQ(avg, f.GetAvgSize()) << "a 5000-byte packet would have moved the size average";
  EXPECT_DOUBLE_EQ(var, f.GetNoiseVariance());
}

TEST(ArqDelayFilterTest, OutlierMovesTheNoiseByFifteenDeviations) {
  struct Case {
    unsigned size;
    double mean;
    const char* what;
  };
  // Each case runs on a new filter, since the first delay sample sets the noise outright. The
  // start deviation of 2 gives a bound of 30. At 200 bytes the full 1000 counts, less the 100
  // bytes above the average divided by 64000.
  const Case cases[] = {
      {100, 30.0, "|1000| >= 15 x 2: the noise takes +30"},
      {200, 1000.0 - 100.0 / 64000.0, "a packet above average + 3 deviations is no outlier"},
  };
  for (const Case& c : cases) {
    ARQAdaptFilter f;
    f.UpdateEstimate(0, 100);
    f.UpdateEstimate(1000, c.size);
    EXPECT_NEAR(c.mean, f.GetNoiseMean(), 1e-9) << c.what;
  }
  ARQAdaptFilter f;
  f.UpdateEstimate(0, 100);
  f.UpdateEstimate(1000, 100);
  // 900 is 30 squared: the variance is taken from the bounded sample, not from the raw 1000.
  EXPECT_DOUBLE_EQ(900.0, f.GetNoiseVariance()) << "the first sample sets the variance";
}

TEST(ArqDelayFilterTest, RefusesUnsetTimeStampsAndEmptyPackets) {
  ARQAdaptFilter f;
  f.UpdateJitterEstimate(0xFFFFFFFFLL, 20, 100);
  f.UpdateJitterEstimate(0, 20, 0);
  f.UpdateDelayEstimate(0, 20, -1, 100);
  EXPECT_DOUBLE_EQ(100.0, f.GetAvgSize());
  EXPECT_DOUBLE_EQ(4.0, f.GetNoiseVariance());
}

}  // namespace
