// me_audio_stat.h: the bridge's audio statistics: one report per remote member, the record that
// GetAudioStat assembles, and the error and break counts.
// Threads: plain values, owned by whoever holds them.
#pragma once

#include <cstdint>
#include <vector>

namespace nskyz {
namespace av {

// One member's report: 44 words. 0-7 its receiver report, 8-10 its scores and low-quality flags,
// 11-17 its jitter record, 23-43 its retransmission report.
struct MEReportDef {
  static constexpr int kWords = 44;
  uint32_t w[kWords] = {};
  uint64_t MemberId() const { return (static_cast<uint64_t>(w[1]) << 32) | w[0]; }
  // Words 0-17 only.
  void CopyFrom(const MEReportDef& other);
};

struct tagMEAudioStatDef {
  static constexpr int kEngineArrays = 5;
  static constexpr int kEngineArrayWords = 6;
  static constexpr int kArqWords = 10;

  uint32_t uExpected = 0;                                         // 1
  uint32_t uReceived = 0;                                         // 2
  uint32_t uRoomType = 0;                                         // 3
  uint32_t uReserved4 = 0;                                        // 4
  uint32_t uRecvBitRate = 0;                                      // 5, kbit/s
  uint32_t uJitter = 0;                                           // 6
  uint32_t uReserved7 = 0;                                        // 7
  uint32_t audio_quality = 0;                                     // 8
  uint32_t audio_qualityeva = 0;                                  // 9
  std::vector<MEReportDef> reports;                               // 10
  uint8_t bQualityValid = 0;                                      // 11
  uint32_t uQualityLow = 0;                                       // 12
  uint32_t aThreshold1[4] = {};                                   // 13
  uint32_t aThreshold2[4] = {};                                   // 14
  uint32_t uRtt = 0;                                              // 15
  uint8_t reserved16[16] = {};                                    // 16
  uint8_t bAlert = 0;                                             // 17
  uint32_t uSendBitRate = 0;                                      // 18
  uint32_t uSendPktBitRate = 0;                                   // 19
  uint32_t uEngineA = 0;                                          // 20
  uint32_t uEngineB = 0;                                          // 21
  uint32_t uEngineC = 0;                                          // 22
  uint32_t uEngineD = 0;                                          // 23
  uint32_t uEngineE = 0;                                          // 24
  uint32_t uEngineF = 0;                                          // 25
  uint8_t aEngineG[16] = {};                                      // 26
  uint8_t aEngineH[16] = {};                                      // 27
  uint8_t uEngineI = 0;                                           // 28
  uint8_t aEngineJ[8] = {};                                       // 29
  uint32_t uEngineArrayCount = 0;                                 // 30, 1..6 or 0
  uint32_t aEngineArrays[kEngineArrays][kEngineArrayWords] = {};  // 31
  uint32_t aArq[kArqWords] = {};                                  // 32
  uint32_t uBandwidth = 0;                                        // 33
  uint32_t uNetStatus = 0;                                        // 34

  // Every field; the engine arrays only for the first count entries, the count 0 when the
  // source's is outside 1..6.
  void CopyFrom(const tagMEAudioStatDef& other);
};

struct tagMEAudioErrorInfoDef {
  uint32_t uErrorCode = 0;
  uint32_t uRSGroupFail = 0;
  uint32_t uBigBreak = 0;
  uint32_t uSmallBreak = 0;
};

}  // namespace av
}  // namespace nskyz
