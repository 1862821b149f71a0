// arq_info.h: the retransmission report of one receive channel, handed to the graph with events
// 3008 (words 0-11 and 20-22 refreshed) and 3009 (words 0, 1 and 12-19 refreshed); the receiver
// finds the user by words 0 and 1. Rates and shares are x 10000.
// Threads: a plain record, read by the event's receiver during the call.
#pragma once

#include <cstdint>

namespace PX {

struct tagArqInfo {
  // 0 user id low, 1 high, 2 loss before, 3 loss after, 4 bit rate before x 8, 5 after x 8, 6 and 7
  // request count maximum and average, 8 and 9 delay maximum and average, 10 and 11 round-trip
  // maximum and average, 12-16 shares of recoveries after 1, 2, 3, 4-8 and 9-20 requests, 17 ok
  // rate, 18 jitter-discard rate, 19 give-up rate, 20 ReqCnt, 21 RecvCnt, 22 request ratio.
  uint32_t w[25];
};
static_assert(sizeof(tagArqInfo) == 100, "the ARQ information record is 25 words");

enum ETagArqInfoWord : int {
  kArqInfoUidLow = 0,
  kArqInfoUidHigh = 1,
  kArqInfoLossBefore = 2,
  kArqInfoLossAfter = 3,
  kArqInfoBitRateBefore = 4,
  kArqInfoBitRateAfter = 5,
  kArqInfoCountMax = 6,
  kArqInfoCountAvg = 7,
  kArqInfoDelayMax = 8,
  kArqInfoDelayAvg = 9,
  kArqInfoRttMax = 10,
  kArqInfoRttAvg = 11,
  kArqInfoShareOne = 12,
  kArqInfoShareTwo = 13,
  kArqInfoShareThree = 14,
  kArqInfoShareFourEight = 15,
  kArqInfoShareEightMore = 16,
  kArqInfoOkRate = 17,
  kArqInfoJitterDisRate = 18,
  kArqInfoGiveUpRate = 19,
  kArqInfoReqCnt = 20,
  kArqInfoRecvCnt = 21,
  kArqInfoReqRatio = 22,
};

}  // namespace PX
