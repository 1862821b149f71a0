// Windowed sample statistics on a hand-driven clock, and the bucket histogram's packed shares.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "foundation/stat/vjv_detail_stat.h"
#include "foundation/stat/vjv_sample_stat.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeTick() { return g_now; }

class SampleStatTest : public ::testing::Test {
 protected:
  void SetUp() override { g_now = 5000; }
};

}  // namespace

TEST_F(SampleStatTest, AutoWindowPublishesAtTwoSecondsAndKeepsItWhileIdle) {
  CVjvSampleStat stat(true, FakeTick);
  for (int i = 0; i < 50; ++i) {
    g_now = 5000 + static_cast<uint32_t>(i) * 39;  // up to 1,911 ms
    stat.AddSample(5000);
  }
  g_now = 6999;
  EXPECT_EQ(stat.GetSampleCount(), 0u) << "not visible before 2,000 ms";
  g_now = 7000;
  EXPECT_EQ(stat.GetSampleCount(), 50u);
  EXPECT_EQ(stat.GetSampleRate(1), 25u);      // 50 samples over 2,000 ms
  EXPECT_EQ(stat.GetValueRate(8), 1000000u);  // 250,000 bytes over 2,000 ms, in bits
  EXPECT_EQ(stat.GetSampleValue(), 250000u);
  EXPECT_EQ(stat.GetValueAvg(1), 5000u);
  g_now = 8500;
  EXPECT_EQ(stat.GetSampleCount(), 50u) << "an idle object keeps the last closed window";
  g_now = 9000;
  EXPECT_EQ(stat.GetSampleCount(), 0u) << "the next window closed empty";
  EXPECT_EQ(stat.GetSampleRate(1), 0u);
  EXPECT_EQ(stat.GetSampleAcc(), 50u);
  EXPECT_EQ(stat.GetValueAcc(), 250000u);
  stat.ResetAcc();
  EXPECT_EQ(stat.GetSampleAcc(), 0u);
  EXPECT_EQ(stat.GetValueAcc(), 0u);
}

TEST_F(SampleStatTest, AnAddAtTheWindowEdgeIsPartOfTheClosedWindow) {
  CVjvSampleStat stat(true, FakeTick);
  stat.AddSample(1);
  g_now = 7000;
  stat.AddSample(2);                       // added, then the window closes
  EXPECT_EQ(stat.GetSampleRateEx(1), 1u);  // 2 samples over 2,000 ms
  EXPECT_EQ(stat.GetSampleValue(), 3u);
}

TEST_F(SampleStatTest, ManualWindowClosesOnlyThroughUpdateStatAfterOneSecond) {
  CVjvSampleStat stat(false, FakeTick);
  stat.AddSample(1);
  stat.AddSample(2);
  EXPECT_EQ(stat.GetValueAvgEx(1), 2u) << "(3 + 1) / 2, rounded";
  g_now = 5999;
  stat.UpdateStat();
  g_now = 9000;  // reads never close a manual window
  EXPECT_EQ(stat.GetSampleCount(), 0u);
  g_now = 6000;
  stat.UpdateStat();
  EXPECT_EQ(stat.GetSampleCount(), 2u);
  EXPECT_EQ(stat.GetValueAvg(1), 1u) << "3 / 2, truncated";
  EXPECT_EQ(stat.GetSampleRate(1), 2u);  // 2 samples over 1,000 ms
  EXPECT_EQ(stat.GetValueAvgEx(1), 0u) << "the new window is empty";
}

TEST_F(SampleStatTest, ResetExClosesNowAndAutoModeIgnoresUpdateStat) {
  CVjvSampleStat stat(true, FakeTick);
  stat.AddSampleEx(10);
  g_now = 6500;
  stat.UpdateStat();
  EXPECT_EQ(stat.GetSampleCount(), 0u);
  stat.ResetEx();
  EXPECT_EQ(stat.GetSampleCount(), 1u);
  EXPECT_EQ(stat.GetValueRateEx(1), 6u);  // 10 * 1000 / 1500
}

TEST_F(SampleStatTest, OnlyGetValueRateFormsItsProductIn64Bits) {
  CVjvSampleStat stat(false, FakeTick);
  stat.AddSampleEx(1000000);
  g_now = 7000;
  stat.ResetEx();
  EXPECT_EQ(stat.GetValueRate(8), 4000000u);  // 8e9 / 2000
  // 8e9 wraps to 3,705,032,704 in 32 bits.
  EXPECT_EQ(stat.GetValueRateEx(8), 3705032704u / 2000u);
}

TEST_F(SampleStatTest, DurationsWrapAroundTheThirtyTwoBitTick) {
  g_now = 0xFFFFFC00u;  // 1,024 ms before the wrap
  CVjvSampleStat stat(true, FakeTick);
  stat.AddSample(4);
  g_now = 0x000003D0u;  // 2,000 ms later
  EXPECT_EQ(stat.GetSampleCount(), 1u);
  EXPECT_EQ(stat.GetValueRate(1000), 2000u);  // 4 * 1000 * 1000 / 2000
}

TEST(VjvDetailStat, SamplesFallIntoTheFirstBucketWhoseBoundIsAtLeastTheValue) {
  CVjvDetailStat stat;
  stat.SetInterval(3, 10u, 20u, 30u);
  stat.Add(15);  // bucket 1
  stat.Add(30);  // bucket 2
  stat.Add(31);  // above the last bound: nowhere
  uint32_t word = 0xDEADBEEF;
  stat.CopyResult(&word, 1, 100, 0);
  EXPECT_EQ(word, 0x00323200u);
  EXPECT_EQ(stat.SampleAverage(), 22u);  // (15 + 30) / 2
  stat.ResetStat();
  EXPECT_EQ(stat.SampleAverage(), 0u);
  stat.CopyResult(&word, 1, 100, 0);
  EXPECT_EQ(word, 0u) << "cleared when there is nothing to report";
}

TEST(VjvDetailStat, CopyResultPacksFourSharesPerWordFirstBucketHighest) {
  CVjvDetailStat stat;
  stat.SetInterval(4, 1u, 2u, 3u, 4u);
  stat.Add(1);
  stat.Add(2);
  stat.Add(3);
  stat.Add(3);
  uint32_t words[2] = {7, 7};
  stat.CopyResult(words, 2, 100, 0);
  EXPECT_EQ(words[0], 0x19193200u);
  EXPECT_EQ(words[1], 0u) << "only ceil(4 / 4) words are filled, the rest cleared";
  stat.CopyResult(words, 2, 100, 1);
  EXPECT_EQ(words[0], 0u) << "no bucket from the first group on";
  stat.CopyResult(nullptr, 2, 100, 0);  // ignored
}

TEST(VjvDetailStat, LaterGroupsAndTheUncountedValue) {
  CVjvDetailStat stat;
  stat.SetInterval(20, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 0xFFFFFFFFu, 99u,
                   99u, 99u, 99u);  // only the first 16 are taken
  stat.Add(5);                      // bucket 4: the second group's first byte
  stat.Add(0xFFFFFFFFu);            // bucket 15, counted but outside sum and samples
  uint32_t words[4] = {};
  stat.CopyResult(words, 4, 200, 0);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0x64000000u);  // 1 * 200 / 2 = 100
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[3], 0x00000064u);
  EXPECT_EQ(stat.SampleAverage(), 5u);
  uint32_t fromGroup3 = 0;
  stat.CopyResult(&fromGroup3, 1, 200, 3);
  EXPECT_EQ(fromGroup3, 0x00000064u);
}

namespace {

std::atomic<uint32_t> g_sharedNow{0};
uint32_t SharedTick() { return g_sharedNow.load(); }

}  // namespace

// The adding thread and a reading thread both run the window check. Whichever of them finds the
// window due, it must be closed once: a second close right behind the first would publish an empty
// window of (almost) no duration, or of a wrapped one, in place of the two seconds just collected.
TEST(SampleStatThreads, AWindowDueForTwoThreadsClosesOnce) {
  g_sharedNow = 0;
  CVjvSampleStat stat(true, SharedTick);
  constexpr uint32_t kWindows = 400;
  std::atomic<bool> adding{true};
  std::thread adder([&] {
    // One sample per millisecond: every closed window holds as many samples as it lasted.
    for (uint32_t t = 1; t <= kWindows * CVjvSampleStat::kAutoWindowMs; ++t) {
      g_sharedNow.store(t);
      stat.AddSample(1);
    }
    adding = false;
  });
  uint32_t bad = 0, lastBad = 0;
  while (adding) {
    const bool closedBefore = stat.GetSampleAcc() > 0;  // a window was closed before the rate is read
    uint32_t rate = stat.GetSampleRate(1);              // samples per second of the last closed window
    if (closedBefore && (rate < 990 || rate > 1010)) {
      ++bad;
      lastBad = rate;
    }
  }
  adder.join();
  EXPECT_EQ(bad, 0u) << "a closed window read " << lastBad << " samples per second";
}
