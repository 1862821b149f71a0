// fw_node_records.h: the records the graph's nodes hand it with their statistics events and
// fill on request, as the graph reads them, for the nodes whose libraries are not linked yet (see
// fw_node_makers.h). Each record moves to its producer's library when that node lands, and the
// alias in the graph goes with it.
// Threads: plain records, copied by value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PX {
namespace contract {

// The record that comes with event 3001: kind 0 points at a receiver report (RReport_t).
struct RRStatEvent_t {
  int32_t nKind;
  void* pData;
};

// The jitter information a jitter node reports every 4 s (event 3004).
struct tagJitterInfo {
  uint32_t uidLow;
  uint32_t uidHigh;
  int32_t nLeastMs;
  int32_t nTargetMs;
  int32_t nBufferedMs;
  uint32_t nAccelerateRate;
  uint32_t nPreemptiveRate;
  uint32_t nExpandRate;
  uint32_t nLossRate;
};
static_assert(sizeof(tagJitterInfo) == 36, "the jitter information record is 36 bytes");

// The retransmission statistics of a receive channel (events 3008 and 3009): 25 words, the user id
// first; 3008 refreshes words 0-11 and 20-22, 3009 words 0, 1 and 12-19.
struct tagArqInfo {
  uint32_t w[25];
};
static_assert(sizeof(tagArqInfo) == 100, "the ARQ information record is 25 words");

// The retransmission parameters the server sends (eleven words).
struct stArqParam {
  uint32_t w[11];
};

// The echo canceller's statistics.
struct tagAECInfo_t {
  uint64_t nReserved0;
  uint32_t nReserved1;
  uint32_t nUntouched;
  uint64_t nReserved2;
  uint32_t nAecState;  // 1 on, 2 off
  uint32_t nNsState;   // 1 on, 2 off
  uint32_t aStats[6];
};

// What the speech-break detector reads of a jitter node: the jitter part and the concealment part.
struct STSB_JitterStat {
  uint32_t uidLow;
  uint32_t uidHigh;
  uint32_t nLostCount;
  uint32_t nCount;       // g of the thresholds
  float fRate1;          // f1
  float fRate2;          // f2
  int32_t nSecondCount;  // b
  uint32_t nDelay;
  uint32_t nLastValue;
};
struct St_SB_PlcNum {
  int32_t nFirstCount;  // a of the thresholds
  uint32_t nConcealed;
  uint32_t nLastValue;
};

}  // namespace contract
}  // namespace PX
