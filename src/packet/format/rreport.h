// rreport.h: the receiver-report record a receive channel fills at the end of each report window
// and the sender reads back from a receiver-report packet: 16 words of 32 bits, each at the offset
// of its word number; the words without a name are always 0.
// Threads: a plain record, copied between threads by value.
#pragma once

#include <cstddef>
#include <cstdint>

struct RReport_t {
  uint32_t dwWord0;
  uint32_t dwSourceSecond;  // 1: the buffer's second user id word, or the low 16 bits of the source id
  uint32_t dwSourceFirst;   // 2: the buffer's first user id word, or 0
  uint32_t dwJitterMs;      // 3: largest inter-arrival jitter of the window
  uint32_t dwWord4;         // 4: carried as TLV 0x2006
  uint32_t dwWindowMs;      // 5: window span
  uint32_t dwCumLoss;       // 6: cumulative loss byte
  uint32_t dwLossRate;      // 7: 1/10000
  uint32_t dwLossBurst;     // 8: mean loss burst x 100
  uint32_t lRecoverRatio;   // 9
  uint32_t lRedunUseRatio;  // 10
  uint32_t lRSLossRate;     // 11
  uint32_t dwWord12;
  uint32_t dwWord13;
  uint32_t lBrokenGroupSum;  // 14
  uint32_t lGroupSum;        // 15
};
static_assert(sizeof(RReport_t) == 64, "a receiver report is 16 words");
static_assert(offsetof(RReport_t, dwLossBurst) == 8 * 4, "words sit at their numbers");
