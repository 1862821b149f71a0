#include <gtest/gtest.h>

#include "engineos/rate_statistics.h"

namespace {

TEST(RateStatisticsTest, BytesInTheWindowGiveBitsPerSecond) {
  PX::RateStatistics r(1000, 8000.0f);
  r.Update(125, 10);
  r.Update(125, 20);
  EXPECT_EQ(r.Rate(20), 2000u);
  // Both counts stay in the window up to 1010 ms; the first leaves at 1011, the second at 1021.
  EXPECT_EQ(r.Rate(1010), 2000u);
  EXPECT_EQ(r.Rate(1011), 1000u);
  EXPECT_EQ(r.Rate(1021), 0u);
}

TEST(RateStatisticsTest, OldCountsAreIgnoredAndResetEmpties) {
  PX::RateStatistics r(500, 8000.0f);
  r.Update(100, 2000);
  r.Update(100, 1000);  // before the window: ignored
  EXPECT_EQ(r.Rate(2000), 1600u);
  r.Update(50, 2499);
  EXPECT_EQ(r.Rate(2499), 2400u);
  EXPECT_EQ(r.Rate(2501), 800u);
  // After a reset the window starts again at time 0.
  r.Reset();
  r.Update(10, 5);
  EXPECT_EQ(r.Rate(5), 160u);
}

TEST(RateStatisticsTest, AJumpFarAheadEmptiesTheWindow) {
  PX::RateStatistics r(100, 1000.0f);
  for (int t = 0; t < 100; ++t) r.Update(1, t);
  EXPECT_EQ(r.Rate(99), 1000u);
  EXPECT_EQ(r.Rate(1000000), 0u);
  r.Update(3, 1000000);
  EXPECT_EQ(r.Rate(1000000), 30u);
}

}  // namespace
