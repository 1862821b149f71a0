// The delay estimators of the adaptive buffer: the inter-arrival histogram and its target, the peak
// detector with its hold records and retransmission scene, and the buffer level filter. The peak
// detector stamps peaks on the engine's monotonic clock, which the tests move by hand.
#include "nodes/jitter/delay_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "nodes/jitter/buffer_level_filter.h"
#include "nodes/jitter/delay_peak_detector.h"
#include "support/fake_engine_clock.h"

namespace {

using PyxoJBM::BufferLevelFilter;
using PyxoJBM::DelayManager;
using PyxoJBM::DelayPeakDetector;

constexpr int kRate = 48000;
constexpr int kFrame = 960;  // 20 ms
constexpr int kMaxPackets = 200;

// The manager is handed the address of the detector, so peaks is declared before dm and is
// destroyed after it. Levels here are in 1/256 of a frame, so 256 is one frame.
class DelayManagerTest : public ::testing::Test {
 protected:
  DelayManagerTest() : dm(kMaxPackets, &peaks) {
    dm.SetPacketAudioLength(kFrame);
    dm.SetAudioFrameLength(kFrame);
  }
  // A packet arriving elapsedFrames frame durations after the previous one.
  void Arrive(int elapsedFrames) {
    // The gap is given to the manager in samples and to the clock in milliseconds, both for the
    // same time: 2 frames are 1920 samples and 40 ms. Both must move before Update, which judges
    // the packet by them.
    dm.UpdateCounters(elapsedFrames * kFrame);
    clock.AdvanceMs(20LL * elapsedFrames);
    dm.Update(seq, ts, kRate);
    ++seq;
    ts += kFrame;
  }

  kyz_test::FakeEngineClock clock;
  DelayPeakDetector peaks;
  DelayManager dm;
  uint16_t seq = 1;
  uint32_t ts = 960;
};

TEST_F(DelayManagerTest, HistogramStartsAtHalvingProbabilitiesSummingToOne) {
  const uint32_t* bins = dm.iat_vector();
  uint64_t sum = 0;
  for (int i = 0; i < DelayManager::kIatBins; ++i) {
    // The extra 2 in 16386 closes the sum: bin 0 gets 8193, bins 1 to 13 get 4096 down to 1, which
    // is 8191, and 8193 + 8191 = 16384, or 2^30 after the shift.
    const uint32_t want = i < 15 ? static_cast<uint32_t>((16386 >> (i + 1)) << 16) : 0u;
    EXPECT_EQ(want, bins[i]) << i;
    sum += bins[i];
  }
  EXPECT_EQ(uint64_t{1} << 30, sum);
  EXPECT_EQ(4, dm.base_target_level());
  EXPECT_EQ(1024, dm.TargetLevel());
  EXPECT_EQ(32418, dm.iat_factor());
}

TEST_F(DelayManagerTest, ForgettingFactorMovesAQuarterOfTheWayTo32748WithoutRounding) {
  int f = 32418;
  for (int k = 0; k < 40; ++k) {
    Arrive(1);
    if (k == 0) continue;  // the first packet only records its numbers
    // The first step is (32748 - 32418) >> 2 = 82, giving 32500. At 32745 the distance is 3 and 3
    // >> 2 is 0, so the factor stays 3 short of its limit, well within the 40 arrivals.
    f += (32748 - f) >> 2;
    ASSERT_EQ(f, dm.iat_factor()) << k;
    ASSERT_LE(dm.iat_factor(), 32748);
  }
  // Without a rounding term the steps stop once they are below one.
  EXPECT_EQ(32745, dm.iat_factor());
  uint64_t sum = 0;
  for (int i = 0; i < DelayManager::kIatBins; ++i) sum += dm.iat_vector()[i];
  EXPECT_EQ(uint64_t{1} << 30, sum) << "the histogram stays normalised";
}

TEST_F(DelayManagerTest, TargetIsTheFivePercentTailOrTheStreamingTail) {
  // From the starting histogram: the tail after index 4 is 33488896 <= 53687091 (5 %), while the tail
  // after index 3 is 67043328. The streaming limit 536871 (0.05 %) is first met at index 10.
  EXPECT_EQ(4 << 8, dm.CalculateTargetLevel(0));
  EXPECT_EQ(4, dm.base_target_level());
  DelayManager streaming(kMaxPackets, &peaks);
  streaming.set_streaming_mode(true);
  // The tail after index 9 is 15 << 16 = 983040, still above the limit; after index 10 it is 7 <<
  // 16 = 458752, below it.
  EXPECT_EQ(10 << 8, streaming.CalculateTargetLevel(0));
  EXPECT_EQ(53687091, DelayManager::kLimitProbability);
  EXPECT_EQ(536871, DelayManager::kLimitProbabilityStreaming);
}

TEST_F(DelayManagerTest, SteadyArrivalsBringTheTargetDownToTheMinimum) {
  for (int k = 0; k < 3000; ++k) Arrive(1);
  EXPECT_EQ(256, dm.TargetLevel());
  // Delays are given in samples, so 4 x 960 with 960 samples per packet is a floor of 4 frames.
  // The least required level keeps the estimate from before that floor, still one frame.
  dm.SetMinimumDelay(4 * kFrame);
  Arrive(1);
  EXPECT_EQ(4 << 8, dm.TargetLevel()) << "the minimum delay raises the target";
  EXPECT_EQ(256, dm.least_required_level());
}

TEST_F(DelayManagerTest, OverAnyDelaysTheTargetStaysBetweenOneAndThreeQuartersOfTheBuffer) {
  std::mt19937 rng(20240417);
  for (int round = 0; round < 4; ++round) {
    peaks.Reset();
    dm.Reset();
    dm.SetPacketAudioLength(kFrame);
    dm.SetAudioFrameLength(kFrame);
    // A maximum of 0 means no maximum. Both limits are cleared so that one round's settings do not
    // clamp the next round's.
    dm.SetMaximumDelay(0);
    dm.SetMinimumDelay(0);
    if (round == 1) dm.SetMinimumDelay(3 * kFrame * kMaxPackets / 4);  // asks for all 150 frames
    if (round == 2) dm.SetMaximumDelay(2 * kFrame);
    if (round == 3) {
      peaks.SetArqScenePeak(true);
      peaks.SetArqDelayMs(1000000);
    }
    std::uniform_int_distribution<int> gap(0, round == 0 ? 400 : 40);
    for (int k = 0; k < 200; ++k) {
      // Every 17th packet comes after a long gap, up to 400 x 5 = 2000 frames in round 0 and 200
      // in the others; the rest come 0 to 2 frames apart.
      const int elapsed = k % 17 == 0 ? gap(rng) * 5 : gap(rng) % 3;
      dm.UpdateCounters(elapsed * kFrame);
      clock.AdvanceMs(20LL * elapsed);
      const uint16_t jump = static_cast<uint16_t>(k % 23 == 0 ? gap(rng) : 1);
      // Every 31st packet steps back in sequence while its time stamp still moves forward, so the
      // two disagree. The cast keeps the sum in 16 bits, where it may wrap.
      seq = static_cast<uint16_t>(seq + (k % 31 == 0 ? -jump : jump));
      ts += kFrame * jump;
      dm.Update(seq, ts, kRate);
      ASSERT_GE(dm.TargetLevel(), 256) << round << " " << k;
      // 38400 is 150 x 256, three quarters of the 200 packets; round 2 has a maximum of two
      // frames, 512. In round 3 the delay of 1000000 ms is 50000 frames, so only the cap holds it.
      ASSERT_LE(dm.TargetLevel(), round == 2 ? 512 : 38400) << round << " " << k;
    }
    if (round == 1 || round == 3) {
      EXPECT_EQ(38400, dm.TargetLevel()) << round;
    }
  }
}

TEST_F(DelayManagerTest, LimitsAndDelaysFollowThePacketLength) {
  int lower = 0;
  int higher = 0;
  dm.BufferLimits(&lower, &higher);
  EXPECT_EQ(1024 * 3 / 4, lower);
  EXPECT_EQ(1024, higher);
  for (int k = 0; k < 3000; ++k) Arrive(1);
  dm.BufferLimits(&lower, &higher);
  EXPECT_EQ(192, lower);
  // The higher limit is the larger of the target and the lower limit plus one frame: with a target
  // of 256 that is max(256, 192 + 256) = 448.
  EXPECT_EQ(192 + 256, higher) << "at least one frame above the lower limit";

  EXPECT_TRUE(dm.SetMaximumDelay(0));
  EXPECT_FALSE(dm.SetMaximumDelay(kFrame - 1)) << "below one packet";
  EXPECT_TRUE(dm.SetMaximumDelay(10 * kFrame));
  EXPECT_TRUE(dm.SetMinimumDelay(20 * kFrame));
  EXPECT_EQ(10 * kFrame, dm.minimum_delay()) << "above the maximum: the maximum";
  EXPECT_TRUE(dm.SetMinimumDelay(5 * kFrame));
  // A refused maximum leaves the earlier one of 10 frames in force.
  EXPECT_FALSE(dm.SetMaximumDelay(4 * kFrame)) << "below the minimum";
  EXPECT_EQ(10 * kFrame, dm.maximum_delay());
  EXPECT_TRUE(dm.SetMaximumDelay(0));
  // 200 frames exceed the 150 that fit. The call still returns true, so the return value alone
  // does not tell that the request was stored as 0.
  EXPECT_TRUE(dm.SetMinimumDelay(kFrame * kMaxPackets));
  EXPECT_EQ(0, dm.minimum_delay()) << "beyond three quarters of the buffer without a maximum: 0";
  EXPECT_EQ(-1, dm.SetPacketAudioLength(0));
  EXPECT_EQ(-1, dm.SetAudioFrameLength(0));
  EXPECT_EQ(-1, dm.Update(1, 1, 0));
}

TEST_F(DelayManagerTest, ARateChangeReappliesTheFrameLengthToThePeakDetector) {
  DelayPeakDetector p;
  DelayManager m(kMaxPackets, &p);
  m.SetAudioFrameLength(kFrame);  // at the reset rate of 8000 Hz that is 120 ms
  // The threshold is 78 ms divided by the packet length in whole numbers: 78 / 120 = 0 here, and
  // 78 / 20 = 3 once Update brings the real rate.
  EXPECT_EQ(0, p.threshold());
  m.Update(1, 960, kRate);
  EXPECT_EQ(78 / 20, p.threshold());
}

TEST_F(DelayManagerTest, WithTheRetransmissionSceneTheTargetCoversTheRetransmissionDelay) {
  for (int k = 0; k < 3000; ++k) Arrive(1);
  EXPECT_EQ(256, dm.TargetLevel());
  peaks.SetArqScenePeak(true);
  peaks.SetArqDelayMs(400);  // 20 frames
  Arrive(1);
  EXPECT_EQ(0, peaks.peak_count()) << "no delay peak was seen";
  EXPECT_GE(dm.TargetLevel(), 20 << 8);
  peaks.SetArqScenePeak(false);
  peaks.SetArqDelayMs(0);
  Arrive(1);
  // The target drops on the very next packet, so the retransmission delay is added on top of the
  // histogram's estimate and leaves no trace in it.
  EXPECT_LT(dm.TargetLevel(), 20 << 8);
}

TEST(DelayPeakDetector, ASecondStoredPeakSoonAfterTheFirstSetsPeakFound) {
  kyz_test::FakeEngineClock clock;
  DelayPeakDetector p;
  p.SetPacketAudioLength(20);
  EXPECT_EQ(3, p.threshold());
  // A packet is a peak if its gap exceeds target plus threshold or twice the target. The counter
  // goes from -1, not started, to 0; with no period to measure yet, nothing is stored.
  EXPECT_FALSE(p.Update(5, 2)) << "2 + 3 is not exceeded but 2 x 2 is: the first peak starts the counter";
  EXPECT_EQ(0, p.period_counter_ms());
  EXPECT_EQ(0, p.peak_count());
  EXPECT_FALSE(p.Update(2, 2)) << "no peak";

  // The counter measures the time since the last peak and the clock stamps the stored ones, so
  // both are moved together.
  p.IncrementCounter(120);
  clock.AdvanceMs(120);
  EXPECT_FALSE(p.Update(10, 2));
  EXPECT_EQ(1, p.peak_count());
  EXPECT_EQ(120, p.MaxPeakPeriod());
  EXPECT_EQ(0, p.period_counter_ms());

  p.IncrementCounter(200);
  clock.AdvanceMs(200);
  EXPECT_TRUE(p.Update(12, 2)) << "the first peak (height 10) is 200 ms old, within 2 x 12 x 20 ms";
  EXPECT_EQ(2, p.peak_count());
  EXPECT_EQ(12, p.MaxPeakHeight());

  // Peak found holds while the time since the last peak stays within twice the longest period.
  p.IncrementCounter(400);
  // The longest stored period is 200 ms, so 400 ms still holds and 401 ms does not. Only the
  // counter moves here; the clock stands still.
  EXPECT_TRUE(p.CheckPeakConditions());
  p.IncrementCounter(1);
  EXPECT_FALSE(p.CheckPeakConditions());
}

TEST(DelayPeakDetector, OldPeaksAgeOutAndLongSilencesReset) {
  kyz_test::FakeEngineClock clock;
  DelayPeakDetector p;
  p.SetPacketAudioLength(20);
  p.Update(10, 2);
  p.IncrementCounter(100);
  clock.AdvanceMs(100);
  p.Update(10, 2);
  EXPECT_EQ(1, p.peak_count());
  p.IncrementCounter(4000);
  clock.AdvanceMs(4000);
  // The old peak is 4100 - 100 = 4000 ms old against a limit of 200 ms. The new one is stored in
  // its place, as 4000 ms is within the 5000 ms allowed, so the count stays 1.
  EXPECT_FALSE(p.Update(5, 2)) << "the stored peak is older than 2 x 5 x 20 ms: it goes";
  EXPECT_EQ(1, p.peak_count());

  p.IncrementCounter(5001);
  p.Update(10, 2);
  EXPECT_EQ(1, p.peak_count()) << "after more than 5000 ms the peak only restarts the counter";
  EXPECT_EQ(0, p.period_counter_ms());

  p.SetArqDelayMs(100);
  p.SetArqScenePeak(true);
  p.IncrementCounter(10001);
  p.Update(10, 2);
  // The reset also clears the retransmission scene and its delay, so whoever set them must set
  // them again.
  EXPECT_EQ(0, p.peak_count()) << "more than 10000 ms without peaks resets the detector";
  EXPECT_EQ(-1, p.period_counter_ms());
  EXPECT_FALSE(p.peak_found());
  EXPECT_FALSE(p.GetArqScenePeak());
  EXPECT_EQ(0, p.GetArqDelayMs());
}

TEST(DelayPeakDetector, HoldRecordsComeDownSlowlyOncePeaksStop) {
  kyz_test::FakeEngineClock clock;
  DelayPeakDetector p;
  p.SetPacketAudioLength(20);
  EXPECT_EQ(0, p.SlowlyDownCalculateLevel());
  p.Update(10, 2);
  p.IncrementCounter(100);
  p.Update(10, 2);  // first hold record: 10 frames, 200 ms
  // The first peak only started the counter, so the second is the first to leave a record.
  EXPECT_EQ(0, p.SlowlyDownCalculateLevel()) << "both records must hold a level";
  p.IncrementCounter(100);
  p.Update(12, 2);  // second: 12 frames, 240 ms
  // The level comes from the longer record: 240 ms / 20 ms is 12 frames. After the step down it is
  // max(140, 180) / 20 = 9 frames.
  EXPECT_EQ(12 << 8, p.SlowlyDownCalculateLevel());
  // The 240 ms record holds 240 x 4 ms, then steps down by 60 ms per hold time.
  clock.AdvanceMs(960);
  EXPECT_EQ(12 << 8, p.SlowlyDownCalculateLevel());
  clock.AdvanceMs(1);
  // The 200 ms record held 800 ms and already stepped to 140 ms; the 240 ms one now steps to 180 ms.
  EXPECT_EQ(9 << 8, p.SlowlyDownCalculateLevel());

  EXPECT_EQ(400, p.PowPeakTime(100, 1));
  EXPECT_EQ(800, p.PowPeakTime(100, 2));
  EXPECT_EQ(1600, p.PowPeakTime(100, 3));
  // The hold time is 4 times the period and doubles with the count, but a count of 7 gives no more
  // than 32 times. The result is also capped at 10000 ms: 400 x 32 = 12800 is cut to it.
  EXPECT_EQ(3200, p.PowPeakTime(100, 7));
  EXPECT_EQ(10000, p.PowPeakTime(2500, 1));
  EXPECT_EQ(10000, p.PowPeakTime(400, 4));
}

TEST(BufferLevelFilter, FactorFollowsTheTargetAndStretchingShowsAtOnce) {
  BufferLevelFilter f;
  EXPECT_EQ(246, f.level_factor());
  const int cases[][2] = {{0, 236}, {1, 236}, {2, 241}, {3, 241}, {4, 246}, {7, 246}, {8, 251}, {100, 251}};
  for (const auto& c : cases) {
    f.SetTargetBufferLevel(c[0]);
    EXPECT_EQ(c[1], f.level_factor()) << c[0];
  }
  f.SetTargetBufferLevel(4);
  f.Init(0);
  f.Update(4, 0, kFrame);
  // The factor weighs the old level in 1/256 and the new one gets the rest: 256 - 246 = 10 per
  // packet, so 4 packets add 40.
  EXPECT_EQ(10 * 4, f.filtered_current_level());
  f.Update(4, 0, kFrame);
  EXPECT_EQ(40 + (246 * 40 >> 8), f.filtered_current_level());
  f.Init(1024);
  f.Update(4, 480, kFrame);  // half a frame removed by compression
  // Samples removed by scaling are taken off at once, unsmoothed: 480 x 256 / 960 = 128, so 40 +
  // 984 - 128 = 896.
  EXPECT_EQ(40 + (246 * 1024 >> 8) - 128, f.filtered_current_level());
  f.Update(0, 100 * kFrame, kFrame);
  EXPECT_EQ(0, f.filtered_current_level()) << "never below 0";
  f.Reset();
  EXPECT_EQ(246, f.level_factor());
  EXPECT_EQ(0, f.filtered_current_level());
}

}  // namespace
