// The playout statistics: rates scaled by 2^14 of the samples played since the last report, the
// one-minute window of the discard and loss counts, and the 100 waiting times.
#include "nodes/jitter/statistics_calculator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PyxoJBM::NetEqNetworkStatistics;
using PyxoJBM::StatisticsCalculator;

// Fractions are truncated, not rounded: 1/3 gives 16384 / 3 = 5461.33 and reports 5461. A zero
// numerator has to be tested before the comparison with the denominator, since 0/0 must give 0
// while 5/0 gives 16384. In the last row 300000 << 14 is 4,915,200,000, above the 32-bit limit of
// 4,294,967,295.
TEST(StatisticsCalculator, Q14RatioTable) {
  struct Case {
    uint32_t num;
    uint32_t den;
    uint32_t want;
  };
  const Case cases[] = {
      {0, 0, 0},      // a zero field reports 0 even over a zero denominator
      {0, 1000, 0},   //
      {5, 0, 16384},  // a field at or above its denominator is 100 %
      {1000, 1000, 16384},
      {4000, 1000, 16384},
      {250, 1000, 4096},  // (250 << 14) / 1000
      {1, 3, 5461},
      {999999, 1000000, 16383},
      {300000, 400000, 12288},  // (n << 14) would not fit 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, StatisticsCalculator::CalculateQ14Ratio(c.num, c.den)) << c.num << "/" << c.den;
  }
}

TEST(StatisticsCalculator, ReportTakesEachRateFromItsFieldThenStartsAgain) {
  StatisticsCalculator s;
  // The rates below share this denominator: 1600 lost samples give 1600 * 16384 / 16000 = 1638.4,
  // reported as 1638, and 20000 accelerated ones are capped at 16384.
  s.IncreaseCounter(16000, 16000);
  s.LostSamples(1600);                // 10 %
  s.PacketsDiscarded(800);            // 5 %
  s.ExpandedVoiceSamples(320);        // 2 %
  s.ExpandPcmSamples(160);            // 1 %
  s.PreemptiveExpandedSamples(4000);  // 25 %
  s.AcceleratedSamples(20000);        // above the denominator
  NetEqNetworkStatistics ns = {};
  s.GetNetworkStatistics(&ns);
  EXPECT_EQ(1638u, ns.current_packet_loss_rate);
  EXPECT_EQ(819u, ns.current_discard_rate);
  EXPECT_EQ(327u, ns.current_expand_rate);
  EXPECT_EQ(163u, ns.current_pcm_expand_rate);
  EXPECT_EQ(4096u, ns.current_preemptive_rate);
  EXPECT_EQ(16384u, ns.current_accelerate_rate);

  EXPECT_EQ(0u, s.timestamps_since_last_report());
  // With the denominator now 0, a count that survived the first report would read 16384. The two
  // zeros therefore show that the loss and accelerate counts were cleared with it.
  s.GetNetworkStatistics(&ns);
  EXPECT_EQ(0u, ns.current_packet_loss_rate);
  EXPECT_EQ(0u, ns.current_accelerate_rate);
  s.GetNetworkStatistics(nullptr);  // ignored
}

TEST(StatisticsCalculator, OneMinuteOfSamplesRestartsDiscardLossAndTheDenominator) {
  StatisticsCalculator s;
  s.LostSamples(10);
  s.PacketsDiscarded(20);
  s.AcceleratedSamples(30);
  s.IncreaseCounter(8000 * 60, 8000);  // exactly one minute: kept
  EXPECT_EQ(8000u * 60, s.timestamps_since_last_report());
  EXPECT_EQ(10u, s.lost_samples());
  // The limit is strict: 480000 samples stay, 480001 clear the window. The sample that crosses it
  // is dropped too, as the denominator then reads 0 and not 1.
  s.IncreaseCounter(1, 8000);  // past it
  EXPECT_EQ(0u, s.timestamps_since_last_report());
  EXPECT_EQ(0u, s.lost_samples());
  EXPECT_EQ(0u, s.discarded_samples());
  EXPECT_EQ(30u, s.accelerate_samples()) << "time-scale counts are not part of the window";
}

TEST(StatisticsCalculator, The101stWaitingTimeReplacesTheFirst) {
  StatisticsCalculator s;
  for (uint32_t i = 1; i <= 101; ++i) s.StoreWaitingTime(i * 10);
  EXPECT_EQ(100, s.len_waiting_times());
  std::vector<int> w;
  s.WaitingTimes(&w);
  ASSERT_EQ(100u, w.size());
  // The store wraps round and is returned in slot order, not by age: the newest value, 1010, sits
  // in front of the oldest one left, 20.
  EXPECT_EQ(1010, w[0]);
  EXPECT_EQ(20, w[1]);
  EXPECT_EQ(1000, w[99]);
  EXPECT_EQ(0, s.len_waiting_times()) << "reading forgets them";
  // w still holds 100 values here, so the call must empty the caller's vector even when nothing is
  // stored.
  s.WaitingTimes(&w);
  EXPECT_TRUE(w.empty());
  s.WaitingTimes(nullptr);
}

TEST(StatisticsCalculator, ResetsClearTheirOwnFields) {
  StatisticsCalculator s;
  s.PreemptiveExpandedSamples(1);
  s.AcceleratedSamples(2);
  s.ExpandedVoiceSamples(3);
  s.ExpandPcmSamples(4);
  s.PacketsDiscarded(5);
  s.LostSamples(6);
  s.IncreaseCounter(7, 8000);
  s.Reset();
  EXPECT_EQ(0u, s.preemptive_samples() + s.accelerate_samples() + s.expanded_voice_samples() +
                    s.expanded_pcm_samples());
  EXPECT_EQ(5u, s.discarded_samples());
  // Reset leaves the discard count at 5; the network counts and the denominator are cleared by
  // this second call.
  s.ResetMcu();
  EXPECT_EQ(0u, s.discarded_samples() + s.lost_samples() + s.timestamps_since_last_report());
}

}  // namespace
