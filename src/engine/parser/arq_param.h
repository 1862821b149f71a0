// arq_param.h: the retransmission (ARQ) parameter block the engine hands its receive channels: the
// FEC decoder node's request logic and the jitter node each keep the fields they use, clamped.
// Threads: a plain record, copied by value into each receiver on the control thread.
#pragma once

#include <cstdint>

namespace PX {

struct stArqParam {
  uint32_t ulCurJitterVarTh;       // 35000, at most 175000
  uint32_t ulCurAvgJitterTh;       // 200 ms, at most 1000
  uint32_t ulJitterVarFactor;      // 5, at most 25
  uint32_t ulMaxArqDelayTh;        // 2000 ms, at most 10000
  uint32_t ulMaxArqRequestCnTh;    // 20, at most 100
  uint32_t ulBigJitterHoldFactor;  // 15, at most 75
  uint32_t ulNackPacketMissGapTh;  // 2, at most 10
  uint32_t ulArqJitterListATh;     // 20000 ms, at most 100000
  uint32_t ulArqJitterListBTh;     // 20000 ms, at most 100000
  uint32_t ulReserved[2];          // carried, never stored
};
static_assert(sizeof(stArqParam) == 44, "the ARQ parameter block is eleven 32-bit words");

// The defaults, as a receiver starts with them.
constexpr stArqParam kDefaultArqParam = {35000, 200, 5, 2000, 20, 15, 2, 20000, 20000, {0, 0}};

}  // namespace PX
