// Receive-side bandwidth estimation: the one-second rate counter, the rate controller's hold,
// increase and decrease with their edge values, and the estimator that joins them to the detector
// (periodic update, detector life, validity and bounds).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "signalling/bwe/band_estimator.h"

namespace {

using AVREST::RateControlInput;
using AVREST::RateStatistics;
using AVREST::RemoteRateControl;

// Scale 8000 over a 1000 ms window turns bytes into bits per second: 1000 bytes x 8000 / 1000 =
// 8000. The readings step past each window edge in turn, so a shift of one millisecond in the
// expiry changes a result.
TEST(RateStatisticsTest, ThousandBytesInOneSecondAre8000Bps) {
  RateStatistics rate(1000, 8000);
  rate.Update(500, 10000);
  rate.Update(500, 10999);
  EXPECT_EQ(8000u, rate.Rate(10999));
  // The window holds 1001 ms: the first half leaves it at 11001, the rest a second later.
  EXPECT_EQ(8000u, rate.Rate(11000));
  EXPECT_EQ(4000u, rate.Rate(11001));
  EXPECT_EQ(4000u, rate.Rate(11999));
  EXPECT_EQ(0u, rate.Rate(12000));
  // A sample older than the window's oldest millisecond is ignored.
  rate.Update(700, 10500);
  // Reading at 12000 moved the oldest kept millisecond to 11000, so the 700 bytes stamped 10500
  // must add nothing. Counted, they would show as 5600.
  EXPECT_EQ(0u, rate.Rate(12000));
  rate.Update(125, 12000);
  EXPECT_EQ(1000u, rate.Rate(12000));
  rate.Reset();
  EXPECT_EQ(0u, rate.Rate(12000));
}

// Fifty samples of 100 bytes give 5000 bytes, or 40000 bits per second. One hour later the window
// must be wholly empty, and the first new sample must count alone: 10 bytes give 80.
TEST(RateStatisticsTest, LongGapEmptiesTheWindow) {
  RateStatistics rate(1000, 8000);
  for (int t = 0; t < 1000; t += 20) rate.Update(100, 50000 + t);
  EXPECT_EQ(40000u, rate.Rate(50999));
  EXPECT_EQ(0u, rate.Rate(50000 + 3600000));
  rate.Update(10, 50000 + 3600000);
  EXPECT_EQ(80u, rate.Rate(50000 + 3600000));
}

// Builds one controller input. The default noise of 1.0 serves tests where noise plays no part.
// Update takes a pointer, so callers keep the result in a named variable.
RateControlInput Input(AVREST::BandwidthUsage state, uint32_t incoming, double noise = 1.0) {
  return RateControlInput(state, incoming, noise);
}

// The span runs from the first non-zero incoming rate at 2000: 2500 is exactly 500 ms and not yet
// enough, 2501 is. On becoming valid, the estimate drops from the initial 115000 to the incoming
// 50000.
TEST(RemoteRateControlTest, StartsHoldingInRegion2AndInvalidUntilMoreThan500MsOfInput) {
  RemoteRateControl rc(5000);
  EXPECT_EQ(AVREST::kRcHold, rc.State());
  EXPECT_EQ(AVREST::kRcDecrease, rc.CameFromState());
  EXPECT_EQ(AVREST::kRcMaxUnknown, rc.Region());
  EXPECT_EQ(115000u, rc.LatestEstimate());
  EXPECT_FALSE(rc.ValidEstimate());
  const RateControlInput none = Input(AVREST::kBwNormal, 0);
  rc.Update(&none, 1000);  // no incoming rate: the span does not start
  const RateControlInput in = Input(AVREST::kBwNormal, 50000);
  rc.Update(&in, 2000);
  rc.Update(&in, 2500);
  EXPECT_FALSE(rc.ValidEstimate());
  rc.Update(&in, 2501);
  EXPECT_TRUE(rc.ValidEstimate());
  EXPECT_EQ(50000u, rc.LatestEstimate());
  // From then on an update first raises the estimate to 80 % of the incoming rate.
  const RateControlInput more = Input(AVREST::kBwNormal, 100000);
  rc.Update(&more, 2600);
  EXPECT_EQ(80000u, rc.LatestEstimate());
}

// Beta 0.9 of 4000 would be about 3600, so the configured minimum decides. The decrease is a
// single step: the controller returns to hold, remembers that it came from decrease and records
// the time of the change.
TEST(RemoteRateControlTest, DecreaseBelowTheMinimumFloorsAt5000) {
  RemoteRateControl rc(5000);
  const RateControlInput over = Input(AVREST::kBwOverusing, 4000);
  rc.Update(&over, 1000);
  EXPECT_EQ(5000u, rc.UpdateBandwidthEstimate(1000));
  EXPECT_EQ(AVREST::kRcHold, rc.State());
  EXPECT_EQ(AVREST::kRcDecrease, rc.CameFromState());
  EXPECT_EQ(1000, rc.LastBitRateChange());
}

TEST(RemoteRateControlTest, DecreaseTakesBetaOfIncomingAndLearnsTheMaximum) {
  RemoteRateControl rc(5000);
  const RateControlInput over = Input(AVREST::kBwOverusing, 100000);
  rc.Update(&over, 1000);
  // 0.9 x 100000 + 0.5 in region 2; then near the maximum with beta 0.95.
  EXPECT_EQ(90000u, rc.UpdateBandwidthEstimate(1000));
  // The over-used rate of 100000 becomes the first known maximum, kept in kilobits as 100. Having
  // a maximum is what moves the region from unknown to near and makes later decreases gentler.
  EXPECT_EQ(AVREST::kRcNearMax, rc.Region());
  EXPECT_FLOAT_EQ(0.95f, rc.Beta());
  EXPECT_FLOAT_EQ(100.0f, rc.AvgMaxBitRateKbps());
  EXPECT_FLOAT_EQ(0.4f, rc.VarMaxBitRate());
}

// The increase is multiplicative in the time since the last change, plus a fixed 1000. With no
// time elapsed the factor is 1, which isolates the additive part.
TEST(RemoteRateControlTest, Region2IncreaseAfterOneSecondIsAtLeast1015Plus1000) {
  RemoteRateControl rc(5000);
  const RateControlInput in = Input(AVREST::kBwNormal, 100000);
  rc.Update(&in, 9000);
  rc.Update(&in, 9501);  // valid: the estimate starts from the incoming rate
  ASSERT_EQ(100000u, rc.LatestEstimate());
  // Hold to increase: the change starts now, so the first step only adds 1000.
  EXPECT_EQ(101000u, rc.UpdateBandwidthEstimate(9501));
  EXPECT_EQ(AVREST::kRcIncrease, rc.State());
  // The second step comes exactly 1000 ms after the first, so the full per-second factor applies.
  // The bounds work out at about 103515 and 192900; the test accepts a range because the factor is
  // not pinned here.
  rc.Update(&in, 10501);
  const uint32_t next = rc.UpdateBandwidthEstimate(10501);
  EXPECT_GE(next, static_cast<uint32_t>(101000 * 1.015) + 1000);
  EXPECT_LE(next, static_cast<uint32_t>(101000 * (1.3 + 2 * 0.3)) + 1000);
}

// An over-use waits until the next estimate step, even if a normal input arrives first. Only the
// rate is refreshed: the older 200000 would have given 180000 instead.
TEST(RemoteRateControlTest, OverUseIsNeverOverwrittenByALaterInput) {
  RemoteRateControl rc(5000);
  const RateControlInput over = Input(AVREST::kBwOverusing, 200000, 2.0);
  const RateControlInput normal = Input(AVREST::kBwNormal, 120000, 3.0);
  rc.Update(&over, 1000);
  rc.Update(&normal, 1001);
  // Decrease from the refreshed incoming rate: 0.9 x 120000.
  EXPECT_EQ(108000u, rc.UpdateBandwidthEstimate(1001));
}

// The first half isolates the waiting time: the last change is at 1000, and the estimate of 90000
// lies below the incoming 100000, so the ratio rule cannot answer true.
TEST(RemoteRateControlTest, TimeToReduceFurtherAfterTheRttOrAFarTooHighEstimate) {
  RemoteRateControl rc(5000);
  const RateControlInput over = Input(AVREST::kBwOverusing, 100000);
  rc.Update(&over, 1000);
  rc.UpdateBandwidthEstimate(1000);
  // Round-trip time 200 by default: 200 ms.
  EXPECT_FALSE(rc.TimeToReduceFurther(1199, 100000));
  EXPECT_TRUE(rc.TimeToReduceFurther(1200, 100000));
  rc.SetRtt(500);
  EXPECT_FALSE(rc.TimeToReduceFurther(1199, 100000));
  rc.SetRtt(50);
  EXPECT_FALSE(rc.TimeToReduceFurther(1049, 100000));
  EXPECT_TRUE(rc.TimeToReduceFurther(1050, 100000));
  // A round-trip time of 1 still waits 10 ms, which shows the lower limit on the wait.
  rc.SetRtt(1);
  EXPECT_FALSE(rc.TimeToReduceFurther(1009, 100000));
  EXPECT_TRUE(rc.TimeToReduceFurther(1010, 100000));
  // Valid, and the estimate more than 2.05 x incoming: at once.
  RemoteRateControl valid(5000);
  const RateControlInput in = Input(AVREST::kBwNormal, 100000);
  valid.Update(&in, 0);
  valid.Update(&in, 600);
  // This step sets the last change to 600. The queries at 601 are then only 1 ms later, so any
  // true answer must come from the ratio rule.
  valid.UpdateBandwidthEstimate(600);
  ASSERT_TRUE(valid.ValidEstimate());
  const uint32_t estimate = valid.LatestEstimate();
  // With an estimate of 101000 the quotient is 49268. At 49269 the limit is about 101001, just
  // above the estimate, so the answer is no; at 49168 it is about 100794 and the answer is yes.
  EXPECT_FALSE(valid.TimeToReduceFurther(601, static_cast<uint32_t>(estimate / 2.05) + 1));
  EXPECT_TRUE(valid.TimeToReduceFurther(601, static_cast<uint32_t>(estimate / 2.05) - 100));
}

// A minimum above the maximum returns -1 and leaves both the minimum and the estimate as they
// were. An accepted pair pulls the current estimate into the new range at once, from above (115000
// to 50000) or from below (50000 to 60000).
TEST(RemoteRateControlTest, ConfiguredBitRatesClampAndRefuseAnInvertedPair) {
  RemoteRateControl rc(5000);
  EXPECT_EQ(-1, rc.SetConfiguredBitRates(200000, 100000));
  EXPECT_EQ(5000u, rc.MinBitRate());
  EXPECT_EQ(115000u, rc.LatestEstimate());
  EXPECT_EQ(0, rc.SetConfiguredBitRates(10000, 50000));
  EXPECT_EQ(50000u, rc.LatestEstimate());
  EXPECT_EQ(0, rc.SetConfiguredBitRates(60000, 70000));
  EXPECT_EQ(60000u, rc.LatestEstimate());
}

// A decrease first disturbs the state, region, change time and learned maximum, so that the checks
// after Reset prove a real return to the starting values.
TEST(RemoteRateControlTest, ResetRestoresEverythingButTheMinimum) {
  RemoteRateControl rc(7000);
  const RateControlInput over = Input(AVREST::kBwOverusing, 100000);
  rc.Update(&over, 1000);
  rc.UpdateBandwidthEstimate(1000);
  rc.Reset();
  EXPECT_EQ(7000u, rc.MinBitRate());
  EXPECT_EQ(115000u, rc.LatestEstimate());
  EXPECT_EQ(AVREST::kRcHold, rc.State());
  // This differs from a newly built controller, which reports decrease as the state it came from.
  EXPECT_EQ(AVREST::kRcHold, rc.CameFromState());
  EXPECT_EQ(AVREST::kRcMaxUnknown, rc.Region());
  EXPECT_EQ(-1, rc.LastBitRateChange());
  EXPECT_FLOAT_EQ(-1.0f, rc.AvgMaxBitRateKbps());
}

// Random inputs drive the controller through mixed states, and the bounds are checked after every
// step. The fixed seed makes a failure repeatable, and the streamed index tells which step broke.
TEST(RemoteRateControlTest, EstimateAlwaysWithinItsBounds) {
  std::mt19937 gen(7);
  RemoteRateControl rc(5000);
  int64_t now = 0;
  for (int i = 0; i < 20000; ++i) {
    now += gen() % 3000;
    const auto state = static_cast<AVREST::BandwidthUsage>(gen() % 3);
    // About a third of the rates are below 20000, where the minimum matters; the rest reach 20
    // million, to press against the maximum.
    const uint32_t incoming = gen() % 3 == 0 ? gen() % 20000 : gen() % 20000000;
    const double noise = (gen() % 1000) / 10.0;
    const RateControlInput in = Input(state, incoming, noise);
    rc.Update(&in, now);
    // Skipping about half of the steps lets several inputs pile up before one is used. Update can
    // change the estimate by itself, so the bounds must hold on that path too.
    if (gen() % 2) rc.UpdateBandwidthEstimate(now);
    if (i == 10000) rc.SetRtt(gen() % 1000);
    ASSERT_GE(rc.LatestEstimate(), 5000u) << i;
    ASSERT_LE(rc.LatestEstimate(), RemoteRateControl::kDefaultMaxBitRate) << i;
  }
}

// Audio packets of `bytes` every 20 ms from `start`, arriving `delay(i)` late.
template <class Delay>
uint32_t Feed(CBandEstimator& e, uint32_t start, int count, uint32_t bytes, Delay delay) {
  // The result is the arrival time of the last packet, or start when count is 0.
  uint32_t now = start;
  for (int i = 0; i < count; ++i) {
    const uint32_t ts = start + 20 * i;
    now = ts + delay(i);
    e.OnRecvPacket(bytes, ts, now);
  }
  return now;
}

// The time of the last rate change shows whether Process did any work. The 40 packets span 780 ms
// and end before 10000; at 10999 only 999 ms have passed and nothing may move, while at 11000 the
// update runs again.
TEST(BandEstimatorTest, ProcessRunsAtMostOncePer1000Ms) {
  CBandEstimator e(5000);
  Feed(e, 9000, 40, 100, [](int) { return 5; });
  e.Process(10000);
  EXPECT_EQ(10000, e.RateControl().LastBitRateChange());
  EXPECT_EQ(AVREST::kRcIncrease, e.RateControl().State());
  e.Process(10999);
  EXPECT_EQ(10000, e.RateControl().LastBitRateChange());
  e.Process(11000);
  EXPECT_EQ(11000, e.RateControl().LastBitRateChange());
}

TEST(BandEstimatorTest, EstimateIsZeroUntilValidThenReportsTheRateController) {
  IBandEstimator* e = IBandEstimator::CreateBandEstimator(5000);
  EXPECT_EQ(0u, e->LatestEstimateBW());
  EXPECT_EQ(0, e->LatestEstimateStatus());
  e->Process(1000);  // no detector yet: nothing
  // The interface does not expose the controller, so the test casts to the concrete class to
  // compare both views of the estimate.
  auto* impl = static_cast<CBandEstimator*>(e);
  EXPECT_EQ(-1, impl->RateControl().LastBitRateChange());
  uint32_t now = 0;
  for (int i = 0; i < 150; ++i) {
    now = 2000 + 20 * i;
    e->OnRecvPacket(200, now, now + 3);
    // Every 50 packets are 1000 ms, so no call falls inside the update interval. The second one
    // already gives the controller more than the 500 ms of input it needs to become valid.
    if (i % 50 == 49) e->Process(now);
  }
  EXPECT_NE(0u, e->LatestEstimateBW());
  EXPECT_EQ(impl->RateControl().LatestEstimate(), e->LatestEstimateBW());
  EXPECT_EQ(AVREST::kBwNormal, e->LatestEstimateStatus());
  IBandEstimator::DestroyBandEstimator(e);
  IBandEstimator::DestroyBandEstimator(nullptr);
}

TEST(BandEstimatorTest, GrowingDelayIsReportedAsOverUseAndLowersTheEstimate) {
  // 200 bytes every 20 ms: 80000 bits per second, with the periodic update every second.
  CBandEstimator e(5000);
  uint32_t ts = 20000;
  for (int i = 0; i < 300; ++i, ts += 20) {
    e.OnRecvPacket(200, ts, ts + 2);
    if (i % 50 == 49) e.Process(ts + 2);
  }
  ASSERT_TRUE(e.RateControl().ValidEstimate());
  const uint32_t before = e.LatestEstimateBW();
  EXPECT_GE(before, 80000u);
  bool triggered = false;
  // The compound assignment does not short-circuit, so every packet is fed even after the first
  // trigger. Frames now arrive 26 ms apart instead of 20. Process is not called here, so the drop
  // in the estimate comes from OnRecvPacket itself.
  for (int i = 0; i < 100; ++i, ts += 20) triggered |= e.OnRecvPacket(200, ts, ts + 2 + 6 * i);
  EXPECT_TRUE(triggered);
  EXPECT_EQ(AVREST::kBwOverusing, e.LatestEstimateStatus());
  EXPECT_LT(e.LatestEstimateBW(), before);
  EXPECT_LE(e.LatestEstimateBW(), 76000u);  // beta x the incoming rate at most
  EXPECT_GE(e.LatestEstimateBW(), 5000u);
}

TEST(BandEstimatorTest, ThresholdLivesInTheCurrentDetectorAndSilenceRenewsIt) {
  CBandEstimator e(5000);
  e.SetOverUseInitialThreshold(40);  // no detector yet: no effect
  e.SetMedianAndTimeAndScaleFlag(true, true, false);
  // The first packet creates the detector, and its arrival at 1005 is where the silence is counted
  // from.
  e.OnRecvPacket(100, 1000, 1005);
  ASSERT_NE(nullptr, e.Detector());
  e.Process(1005);
  EXPECT_EQ(25.0, e.Detector()->Threshold());
  // The new value is read back after the next Process, which is 1000 ms after the previous one and
  // so is not skipped.
  e.SetOverUseInitialThreshold(40);
  e.Process(2005);
  EXPECT_EQ(40.0, e.Detector()->Threshold());
  // 600000 ms of silence keeps it; 600001 drops it and resets the controller.
  e.Process(1005 + 600000);
  ASSERT_NE(nullptr, e.Detector());
  // The extra 1001 ms over the limit matter: the previous Process was at 601005, and a call sooner
  // than 1000 ms after it would do nothing.
  e.Process(1005 + 601001);
  EXPECT_EQ(nullptr, e.Detector());
  EXPECT_EQ(0, e.LatestEstimateStatus());
  EXPECT_EQ(-1, e.RateControl().LastBitRateChange());
  e.OnRecvPacket(100, 700000, 700005);
  ASSERT_NE(nullptr, e.Detector());
  e.Process(703000);
  // The replacement detector starts from the default again; the 40 went away with the old one.
  EXPECT_EQ(25.0, e.Detector()->Threshold());
}

}  // namespace
