// arq_stat_manager.h: the measurements of the receive-side retransmission: round trip, delay and
// request count of recovered packets (rings of 100, arq_stat_util.h), the loss rates and the bit
// rates before and after retransmission from the request manager's lists (oldest first), and the
// distribution of the requests a recovered packet needed (1, 2, 3, 4-8, 9-20).
// Loss and bit rates are computed once per 100 processed packets; items that arrived less than
// 80 ms ago wait for the next computation.
// Threads: used only from its retransmission object's statistics step on the receive thread; no
// lock of its own (the rings have theirs).
#pragma once

#include <cstdint>

#include "packet/arq/arq_bit_rate_stat.h"
#include "packet/arq/arq_req_manager.h"
#include "packet/arq/arq_stat_util.h"
#include "packet/arq/transport_arq.h"

namespace PyxoARQ {

class ArqStatManager {
 public:
  static constexpr unsigned kEveryPackets = 100;
  static constexpr unsigned kEveryEvents = 30;
  static constexpr uint32_t kSettleMs = 80;
  static constexpr unsigned kLengthOverhead = 97;  // bytes a packet takes on the wire beyond its own

  ArqStatManager();

  void CalcArqRttValueStatistic(unsigned rtt);
  void CalcArqTimeCostSatstic(unsigned delay);
  void CalcArqReqCountsSatstic(unsigned count);
  void ArqLossRateCalcProcess(const MultiArqItem* before, int beforeCount, const MultiArqItem* after,
                              int afterCount, unsigned n);
  void ArqBitRateCalcProcess(const MultiArqItem* before, int beforeCount, const MultiArqItem* after,
                             int afterCount, unsigned n);
  void CalcArqOkRateStatistic(const MultiArqItem* item, unsigned events);
  void CalcArqOkRateDistribution();
  void ResetArqCntDistributeVariables();
  // 2 x smoothed / 3 + rate / 3, truncated.
  static unsigned SmoothRate(unsigned smoothed, unsigned rate);

  unsigned GetLossRateBeforeArq() const { return m_uLossBefore; }
  unsigned GetLossRateAfterArq() const { return m_uLossAfter; }
  unsigned GetBitRateBeforeArq() const { return m_uBitRateBefore * 8; }
  unsigned GetBitRateAfterArq() const { return m_uBitRateAfter * 8; }
  unsigned GetArqRttValueMax() const { return m_uRttMax; }
  unsigned GetArqRttValueAvg() const { return m_uRttAvg; }
  unsigned GetArqCostValueMax() const { return m_uCostMax; }
  unsigned GetArqCostValueAvg() const { return m_uCostAvg; }
  unsigned GetArqCountValueMax() const { return m_uCountMax; }
  unsigned GetArqCountValueAvg() const { return m_uCountAvg; }
  unsigned GetArqOkRateCntOne() const { return m_aShares[0]; }
  unsigned GetArqOkRateCntTwo() const { return m_aShares[1]; }
  unsigned GetArqOkRateCntThree() const { return m_aShares[2]; }
  unsigned GetArqOkRateCntFourEight() const { return m_aShares[3]; }
  unsigned GetArqOkRateCntEightMore() const { return m_aShares[4]; }
  unsigned GetOkCount(int bucket) const { return bucket >= 0 && bucket < 5 ? m_aCounts[bucket] : 0; }

 private:
  static void LossRate(const MultiArqItem* items, int count, CTransportArq& tracker, unsigned& rate);
  static void BitRate(const MultiArqItem* items, int count, ArqBitRateStat& estimator, unsigned& smoothed);

  unsigned m_uRttMax = 0;
  unsigned m_uRttAvg = 0;
  unsigned m_uCostMax = 0;
  unsigned m_uCostAvg = 0;
  unsigned m_uCountMax = 0;
  unsigned m_uCountAvg = 0;
  unsigned m_aCounts[5] = {};
  unsigned m_aShares[5] = {};
  uint32_t m_uSharesTick;
  unsigned m_uLossAfter = 0;
  unsigned m_uLossBefore = 0;
  unsigned m_uBitRateAfter = 0;
  unsigned m_uBitRateBefore = 0;
  ArqStatUtil m_oRtt;
  ArqStatUtil m_oCost;
  ArqStatUtil m_oCount;
  CTransportArq m_oTrackerAfter;
  CTransportArq m_oTrackerBefore;
  ArqBitRateStat m_oRateAfter;
  ArqBitRateStat m_oRateBefore;
};

}  // namespace PyxoARQ
