// The statistics of the receive-side retransmission, on their worked examples.
#include <gtest/gtest.h>

#include <vector>

#include "packet/arq/arq_bit_rate_stat.h"
#include "packet/arq/arq_stat_manager.h"
#include "packet/arq/arq_stat_util.h"
#include "packet/arq/transport_arq.h"
#include "packet/net/arq_tick_count.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using PyxoARQ::ArqBitRateStat;
using PyxoARQ::ArqStatManager;
using PyxoARQ::ArqStatUtil;
using PyxoARQ::CTransportArq;
using PyxoARQ::MultiArqItem;

// The remaining fields are zero, so an item counts as never requested until a test sets more.
MultiArqItem Arrived(uint32_t seq, uint32_t tick, uint32_t len = 100) {
  MultiArqItem item{};
  item.ulSeq = seq;
  item.ulLen = len;
  item.ulArrivalTick = tick;
  return item;
}

TEST(ArqStatUtilTest, RefreshesOncePerHundredSamples) {
  ArqStatUtil ring;
  struct Check {
    unsigned upTo;
    unsigned max;
    unsigned avg;
  };
  // Sample n has the value n, which makes each refresh visible. The 99th sample refreshes the
  // results, and they hold until the 199th. The ring then has 100 to 199, whose mean of 149.5 is
  // reported as 150.
  const Check checks[] = {{98, 0, 0}, {99, 99, 50}, {100, 99, 50}, {198, 99, 50}, {199, 199, 150}};
  unsigned fed = 0;
  for (const Check& c : checks) {
    while (fed < c.upTo) ring.RecvPacket(++fed);
    EXPECT_EQ(c.max, ring.CalcMax()) << "after " << c.upTo;
    EXPECT_EQ(c.avg, ring.CalcAvg()) << "after " << c.upTo;
  }
  unsigned v[3] = {4, 9, 2};
  EXPECT_EQ(0u, ArqStatUtil::GetMax(v, 0));
  // The count is checked before the array is read; v has three elements, so reading 101 would run
  // past its end.
  EXPECT_EQ(0u, ArqStatUtil::GetMax(v, 101)) << "more than the ring: refused";
  EXPECT_FLOAT_EQ(5.0f, ArqStatUtil::GetAvg(v, 3));
}

TEST(TransportArqTest, LateNumbersCountOnlyAsLate) {
  struct Case {
    std::vector<unsigned> fed;
    unsigned highest, received, late, cycles;
  };
  // The distance backwards decides, taken modulo 65536. 1000 to 800 is 200 back and late; 1000 to
  // 700 is 300 back and is taken as a wrap, giving a new highest and a cycle. 100 to 65500 is 136
  // back across the wrap, so late, and a duplicate is late too.
  const Case cases[] = {
      {{1000, 800}, 1000, 1, 1, 0},
      {{1000, 700}, 700, 2, 0, 1},
      {{100, 65500}, 100, 1, 1, 0},
      {{100, 100}, 100, 1, 1, 0},
  };
  for (const Case& c : cases) {
    CTransportArq t;
    for (unsigned s : c.fed) t.UpdateStatistics(s, 0);
    EXPECT_EQ(c.highest, t.GetHighest()) << c.fed[1];
    EXPECT_EQ(c.received, t.GetReceived()) << c.fed[1];
    EXPECT_EQ(c.late, t.GetLate()) << c.fed[1];
    EXPECT_EQ(c.cycles, t.GetCycles()) << c.fed[1];
  }
}

class ArqStatManagerTest : public ::testing::Test {
 protected:
  // Feeds the list as both the before and the after list, one second on.
  void Loss(const std::vector<MultiArqItem>& items, unsigned n = 100) {
    m.ArqLossRateCalcProcess(items.data(), static_cast<int>(items.size()), items.data(),
                             static_cast<int>(items.size()), n);
  }
  std::vector<MultiArqItem> Range(uint32_t from, uint32_t to, uint32_t tick) {
    std::vector<MultiArqItem> items;
    // The loop counts in 32 bits and the mask is applied per item, so a range may run past 65535
    // and go on at 0.
    for (uint32_t s = from; s <= to; ++s) items.push_back(Arrived(s & 0xFFFF, tick));
    return items;
  }

  kyz_test::FakeEngineClock clock;
  ArqStatManager m;
};

TEST_F(ArqStatManagerTest, LossRateOfTenMissingInAHundred) {
  std::vector<MultiArqItem> items;
  const uint32_t tick = arq_gettickcount();
  for (uint32_t s = 1000; s < 1100; ++s) {
    if (s < 1050 || s > 1059) items.push_back(Arrived(s, tick));
  }
  // 1100 ms satisfies two rules at once: a second between calculations, and a minimum age of 80 ms
  // per item.
  clock.AdvanceMs(1100);
  Loss(items, 99);
  EXPECT_EQ(0u, m.GetLossRateBeforeArq()) << "only every 100 packets";
  Loss(items);
  // The ends 1000 and 1099 make 100 expected numbers, of which 90 are present: 10 x 10000 / 100 =
  // 1000.
  EXPECT_EQ(1000u, m.GetLossRateBeforeArq());
  EXPECT_EQ(1000u, m.GetLossRateAfterArq());
  clock.AdvanceMs(500);
  Loss(Range(2000, 2009, arq_gettickcount() - 100));
  EXPECT_EQ(1000u, m.GetLossRateBeforeArq()) << "within a second of the last: expected 0, rate kept";
}

TEST_F(ArqStatManagerTest, ItemsYoungerThanEightyMillisecondsWait) {
  struct Case {
    uint32_t ageMs;
    unsigned loss;
  };
  // At 80 ms all five items count against 11 expected, a loss of 6 in 11, or 5454. At 79 ms, item
  // 10 also holds back 11 behind it, though that one is 500 ms old: skipping 10 alone would leave
  // 4 of 11 and a loss above 0.
  const Case cases[] = {{79, 0}, {80, (11 - 5) * 10000 / 11}};
  for (const Case& c : cases) {
    ArqStatManager fresh;
    clock.AdvanceMs(1100);
    const uint32_t now = arq_gettickcount();
    const std::vector<MultiArqItem> items = {Arrived(1, now - 500), Arrived(2, now - 500),
                                             Arrived(3, now - 500), Arrived(10, now - c.ageMs),
                                             Arrived(11, now - 500)};
    // A packet count of 0 is a multiple of 100, so the calculation is due.
    fresh.ArqLossRateCalcProcess(items.data(), 5, items.data(), 5, 0);
    EXPECT_EQ(c.loss, fresh.GetLossRateBeforeArq()) << c.ageMs << " ms old";
  }
}

TEST_F(ArqStatManagerTest, WrapWithinTheIntervalKeepsTheRate) {
  clock.AdvanceMs(1100);
  std::vector<MultiArqItem> lossy = Range(1, 10, arq_gettickcount() - 100);
  // Removes number 5 from the middle. The ends stay, so ten are expected and nine present, which
  // is 1000.
  lossy.erase(lossy.begin() + 4);
  Loss(lossy);
  EXPECT_EQ(1000u, m.GetLossRateBeforeArq());
  clock.AdvanceMs(1100);
  // The list runs from 65530 over 65535 to 5. Its last number is smaller than its first, so no
  // expected count results and the earlier rate stands.
  Loss(Range(65530, 65536 + 5, arq_gettickcount() - 100));
  EXPECT_EQ(1000u, m.GetLossRateBeforeArq()) << "expected 0 over the wrap";
}

TEST_F(ArqStatManagerTest, BitRateAndItsTruncatingSmoothing) {
  ArqBitRateStat est(1000, 1000.0f / 1024.0f);
  const long long t0 = 50000;
  // The message's 197 is the 100 bytes plus an overhead of 97. The fifty updates span 980 ms, so
  // they all lie inside the 1000 ms window.
  for (int i = 0; i < 50; ++i) est.Update(100 + ArqStatManager::kLengthOverhead, t0 + 20 * i);
  EXPECT_EQ(10u, est.Rate(t0 + 980)) << "50 x 197 / 1024 + 0.5";
  EXPECT_EQ(0u, est.Rate(t0 + 980 + 1001)) << "the window emptied";
  // The query above has already moved the window on by more than a second, so t0 is now too old to
  // add to the sum.
  est.Update(500, t0);
  EXPECT_EQ(0u, est.GetAccumulated()) << "a time before the window is ignored";

  std::vector<unsigned> series;
  unsigned s = 0;
  // Each result is cut to a whole number and fed back in. Under a constant 10 the series therefore
  // stops at 8, where the next step is less than one.
  for (int i = 0; i < 7; ++i) series.push_back(s = ArqStatManager::SmoothRate(s, 10));
  EXPECT_EQ((std::vector<unsigned>{3, 5, 6, 7, 8, 8, 8}), series);
}

TEST_F(ArqStatManagerTest, BitRatesFollowTheListsEveryHundredPackets) {
  std::vector<MultiArqItem> items;
  const uint32_t now = arq_gettickcount();
  for (int i = 0; i < 50; ++i) items.push_back(Arrived(static_cast<uint32_t>(i), now + 20 * i));
  // 101 is no multiple of 100, so the same lists that give a rate at 200 leave it at 0 here.
  m.ArqBitRateCalcProcess(items.data(), 50, items.data(), 50, 101);
  EXPECT_EQ(0u, m.GetBitRateBeforeArq());
  m.ArqBitRateCalcProcess(items.data(), 50, items.data(), 50, 200);
  EXPECT_GT(m.GetBitRateBeforeArq(), 0u);
  EXPECT_EQ(0u, m.GetBitRateBeforeArq() % 8) << "reported x 8";
}

TEST_F(ArqStatManagerTest, SuccessDistribution) {
  kyz_test::EngineLogCapture log;
  MultiArqItem item{};
  item.ulReqCnt = 21;
  m.CalcArqOkRateStatistic(&item, 1);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(0u, m.GetOkCount(b)) << "21 requests count nowhere";
  item.ulReqCnt = 0;
  // Event 30 makes the shares due while nothing has been counted. The total of 0 leads to a logged
  // error, not a division.
  m.CalcArqOkRateStatistic(&item, 30);
  EXPECT_TRUE(log.Contains("[ERROR][ArqStatManager]: Arq ok rate distribute calc error.")) << "all counts 0";
  // Events 31 to 36 fill the counts without calculating. With the 3 at event 60 there are seven:
  // two at one request, one each at two, three and five, and two above eight. 2/7 gives 2857 and
  // 1/7 gives 1428, both truncated.
  const unsigned counts[] = {1, 1, 2, 5, 20, 9};
  unsigned events = 30;
  for (unsigned c : counts) {
    item.ulReqCnt = c;
    m.CalcArqOkRateStatistic(&item, ++events);
  }
  EXPECT_EQ(0u, m.GetArqOkRateCntOne()) << "shares wait for the 30th event";
  item.ulReqCnt = 3;
  m.CalcArqOkRateStatistic(&item, 60);
  EXPECT_EQ(2857u, m.GetArqOkRateCntOne());
  EXPECT_EQ(1428u, m.GetArqOkRateCntTwo());
  EXPECT_EQ(1428u, m.GetArqOkRateCntThree());
  EXPECT_EQ(1428u, m.GetArqOkRateCntFourEight());
  EXPECT_EQ(2857u, m.GetArqOkRateCntEightMore());
  m.CalcArqOkRateStatistic(nullptr, 1);
  EXPECT_TRUE(log.Contains("Arq ok rate Input parameters error"));
  m.ResetArqCntDistributeVariables();
  EXPECT_EQ(0u, m.GetArqOkRateCntOne());
}

}  // namespace
