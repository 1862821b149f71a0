/*
 * Turns samples and packet lists of the retransmission into the figures the getters answer. Round
 * trips, delays and request counts each go through a ring of their own, while loss and bit rates
 * are worked out by running through whole lists, with a separate tracker and estimator for each
 * side of the retransmission. Recovered packets are counted in five buckets and turned into shares
 * at intervals.
 */
#include "packet/arq/arq_stat_manager.h"

#include "engineos/pyxo_log.h"
#include "packet/net/arq_tick_count.h"

namespace PyxoARQ {

namespace {
constexpr int kLogInfo = 2;
constexpr unsigned kWindowMs = 1000;
constexpr float kRateScale = 1000.0f / 1024.0f;  // bytes of the last second / 1024
constexpr unsigned kCountCap = 1u << 30;
}  // namespace

ArqStatManager::ArqStatManager()
    : m_uSharesTick(arq_gettickcount()),
      m_oRateAfter(kWindowMs, kRateScale),
      m_oRateBefore(kWindowMs, kRateScale) {}

// The sample must go in first: the ring renews its maximum and average only while its write
// position is 99, and the next sample moves it on. The two methods below keep the same order.
void ArqStatManager::CalcArqRttValueStatistic(unsigned rtt) {
  m_oRtt.RecvPacket(rtt);
  m_uRttMax = m_oRtt.CalcMax();
  m_uRttAvg = m_oRtt.CalcAvg();
}

void ArqStatManager::CalcArqTimeCostSatstic(unsigned delay) {
  m_oCost.RecvPacket(delay);
  m_uCostMax = m_oCost.CalcMax();
  m_uCostAvg = m_oCost.CalcAvg();
}

void ArqStatManager::CalcArqReqCountsSatstic(unsigned count) {
  m_oCount.RecvPacket(count);
  m_uCountMax = m_oCount.CalcMax();
  m_uCountAvg = m_oCount.CalcAvg();
}

void ArqStatManager::LossRate(const MultiArqItem* items, int count, CTransportArq& tracker, unsigned& rate) {
  const uint32_t now = arq_gettickcount();
  for (int i = 0; i < count; ++i) {
    // Items run from oldest to newest, so those after the first recent one are recent too and the
    // loop can end.
    if (now - items[i].ulArrivalTick < kSettleMs) break;
    tracker.UpdateStatistics(items[i].ulSeq, items[i].ulArrivalTick);
  }
  unsigned expected = 0;
  unsigned received = 0;
  tracker.Statistics(&expected, &received);
  // The rate is in hundredths of a percent: 200 expected and 190 received give 10 * 10000 / 200 =
  // 500, or 5%. With nothing expected, or more received than expected, the former rate stays.
  if (expected != 0 && expected >= received)
    rate = static_cast<unsigned>((static_cast<uint64_t>(expected - received) * 10000u) / expected);
  tracker.Reset();
}

void ArqStatManager::ArqLossRateCalcProcess(const MultiArqItem* before, int beforeCount,
                                            const MultiArqItem* after, int afterCount, unsigned n) {
  if (!before || !after) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]:: Arq loss rate in parameter null. \n");
    return;
  }
  if (n % kEveryPackets != 0) return;
  LossRate(before, beforeCount, m_oTrackerBefore, m_uLossBefore);
  LossRate(after, afterCount, m_oTrackerAfter, m_uLossAfter);
}

unsigned ArqStatManager::SmoothRate(unsigned smoothed, unsigned rate) {
  // From 10 with a steady rate of 12 the step gives 6.67 + 4 = 10.67, cut to 10, so the smoothed
  // value can rest slightly below the rate.
  return static_cast<unsigned>(2.0 * smoothed / 3.0 + rate / 3.0);
}

void ArqStatManager::BitRate(const MultiArqItem* items, int count, ArqBitRateStat& estimator,
                             unsigned& smoothed) {
  for (int i = 0; i < count; ++i) {
    const long long at = items[i].ulArrivalTick;
    estimator.Update(items[i].ulLen + kLengthOverhead, at);
    estimator.EraseOld(at);
    smoothed = SmoothRate(smoothed, estimator.Rate(at));
  }
}

void ArqStatManager::ArqBitRateCalcProcess(const MultiArqItem* before, int beforeCount,
                                           const MultiArqItem* after, int afterCount, unsigned n) {
  if (!before || !after) {
    PYXO_LOG(kLogInfo, "[ERROR][ARQNotify]:: Arq bit rate in parameter null. \n");
    return;
  }
  if (n % kEveryPackets != 0) return;
  BitRate(before, beforeCount, m_oRateBefore, m_uBitRateBefore);
  BitRate(after, afterCount, m_oRateAfter, m_uBitRateAfter);
}

void ArqStatManager::CalcArqOkRateStatistic(const MultiArqItem* item, unsigned events) {
  if (!item) {
    PYXO_LOG(kLogInfo, "[ERROR][ArqStatManager]: Arq ok rate Input parameters error.\n");
    return;
  }
  // A count of 6 falls into bucket 3; 0 and counts above 20 enter no bucket and so do not affect
  // the shares.
  const unsigned c = item->ulReqCnt;
  if (c >= 1 && c <= 3)
    ++m_aCounts[c - 1];
  else if (c >= 4 && c <= 8)
    ++m_aCounts[3];
  else if (c >= 9 && c <= 20)
    ++m_aCounts[4];
  if (events % kEveryEvents == 0) CalcArqOkRateDistribution();
}

void ArqStatManager::CalcArqOkRateDistribution() {
  uint64_t t = 0;
  for (unsigned c : m_aCounts) t += c;
  if (t == 0) {
    PYXO_LOG(kLogInfo, "[ERROR][ArqStatManager]: Arq ok rate distribute calc error.\n");
    return;
  }
  bool capped = false;
  for (int i = 0; i < 5; ++i) {
    // Shares are in hundredths of a percent, rounded down: counts of 20, 5, 3, 2 and 0 give 6666,
    // 1666, 1000, 666 and 0. The product needs 64 bits, since a count near the cap times 10000
    // exceeds 32.
    m_aShares[i] = static_cast<unsigned>(m_aCounts[i] * 10000ull / t);
    capped = capped || m_aCounts[i] >= kCountCap;
  }
  m_uSharesTick = arq_gettickcount();
  if (capped) ResetArqCntDistributeVariables();
}

void ArqStatManager::ResetArqCntDistributeVariables() {
  for (int i = 0; i < 5; ++i) {
    m_aCounts[i] = 0;
    m_aShares[i] = 0;
  }
}

}  // namespace PyxoARQ
