// me_aud_param.h: the audio parameter record the audio logic fills from the server's parameters,
// the bridge compares and remembers, and the engine holder applies to the engine. Packed: its bytes
// are compared as a whole.
// Threads: a plain value, owned by whoever holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct tagMEAudParam {
  uint32_t uCodecValue2 = 0;      // 1: "codetype", second
  uint32_t uCodecType = 0;        // 2: "codetype", first; also the codec of the quality score
  uint32_t uCodecValue3 = 0;      // 3
  uint32_t uCodecValue4 = 0;      // 4
  uint32_t uPacketSpan = 0;       // 5: "Arg", second
  uint32_t uFecRedundance = 0;    // 6: "FEC arg", first
  uint32_t uRsFecValue1 = 0;      // 7: "FEC arg", second
  uint32_t uRsFecValue2 = 0;      // 8: "FEC arg", third
  uint32_t uRateControlType = 0;  // 9: "Arg", third
  uint32_t uMtu = 0;              // 10: "Arg", first
  uint8_t bAEC = 0;               // 11; a flag counts as on only when it is 1
  uint8_t bAGC = 0;               // 12
  uint8_t bNS = 0;                // 13
  uint8_t bAiNS = 0;              // 14
  uint8_t bDTX = 0;               // 15
  uint8_t bVAD = 0;               // 16
  uint8_t bRRStatistics = 0;      // 17: "FB"
  uint32_t uDspParam = 0;         // 18: pre-processing presets, 0 for none
  uint32_t uJitterMaxDelayThreshold[3] = {0, 0, 0};  // 19 to 21
  uint32_t uJitterMinDelay = 0;                      // 22: "JBM"
  uint8_t bRsFec = 0;                                // 23: "RS"
  uint32_t uSpare = 0;                               // 24
  uint32_t uKalmanThreshold = 0;                     // 25: "KTh"
  uint8_t bArq = 0;                                  // 26: "Arq"
  uint8_t uArqMode = 0;                              // 27: "Mode"
  uint8_t reserved[4] = {0, 0, 0, 0};                // 28
  uint32_t uArqVar = 2500;                           // 29: "Var"; 29 to 36 go to the engine as one block
  uint32_t uArqAvg = 100;                            // 30: "Avg"
  uint32_t uArqFactor = 5;                           // 31: "Factor"
  uint32_t uArqDelay = 2000;                         // 32: "ArqDl"
  uint32_t uArqReqCount = 20;                        // 33: "ReqCnt"
  uint32_t uArqHoldFactor = 15;                      // 34: "HoldFactor"
  uint32_t uArqGap = 0;                              // 35: "Gap"
  uint32_t uArqJitterDelay = 2000;                   // 36: "JDel"

  // Byte equality over the whole record, as the bridge compares.
  bool operator==(const tagMEAudParam& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
  // Fields 1 to 17 and 19 to 24 only.
  bool operator!=(const tagMEAudParam& o) const;
};
#pragma pack(pop)

static_assert(sizeof(tagMEAudParam) == 114, "the audio parameter record is 114 bytes");
static_assert(offsetof(tagMEAudParam, bAEC) == 40, "flags follow the ten codec and packet words");
static_assert(offsetof(tagMEAudParam, uDspParam) == 47, "the DSP word follows the seven flags");
static_assert(offsetof(tagMEAudParam, uJitterMinDelay) == 63, "jitter minimum after the thresholds");
static_assert(offsetof(tagMEAudParam, bRsFec) == 67, "RS switch");
static_assert(offsetof(tagMEAudParam, uKalmanThreshold) == 72, "Kalman threshold");
static_assert(offsetof(tagMEAudParam, bArq) == 76, "ARQ switch");
static_assert(offsetof(tagMEAudParam, uArqVar) == 82, "the ARQ block follows the 4 spare bytes");
static_assert(offsetof(tagMEAudParam, uArqJitterDelay) == 110, "the last ARQ word");
