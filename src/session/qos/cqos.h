// cqos.h: loss rate and jitter of the received media stream, in windows of 200 ms taken five at a
// time.
// Threads: none of its own; the caller serialises each instance.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

class CQOS {
 public:
  static constexpr uint32_t kWindowMs = 200;
  static constexpr uint32_t kWindows = 5;

  struct WindowRecord {
    uint32_t received = 0;
    uint32_t expected = 0;
    uint32_t durationMs = 0;
  };

  CQOS() { resetQosData(); }
  // Everything back to the start but the stored window records.
  void resetQosData();
  // One received packet; 0.
  int CalQosParam(uint32_t sequence, uint32_t timeStamp);

  float GetLossRate() const { return m_fLoss; }
  float GetReportedLossRate() const { return m_fReportedLoss; }
  uint32_t GetJitter() const { return m_uMeanJitter; }
  uint32_t GetExpectedSum() const { return m_uExpectedSum; }
  uint32_t GetReceivedSum() const { return m_uReceivedSum; }

 private:
  void CloseWindow(uint32_t now, uint32_t jitter);

  uint8_t m_bStart = 1;
  uint32_t m_uStartSeq = 0;
  uint32_t m_uReceived = 0;
  uint32_t m_uStartTime = 0;
  uint32_t m_uMaxJitter = 0;
  uint32_t m_uLastJitter = 0;
  WindowRecord m_aRecords[kWindows];
  uint32_t m_aJitters[kWindows] = {};
  uint32_t m_nAvgSeqCount = 0;
  uint32_t m_uHighestSeq = 0;
  uint32_t m_uLastTimeStamp = 0;
  uint32_t m_uLastArrival = 0;
  float m_fReportedLoss = 0;
  float m_fLoss = 0;
  uint32_t m_uMeanJitter = 0;
  uint32_t m_uExpectedSum = 0;
  uint32_t m_uReceivedSum = 0;
};

}  // namespace av
}  // namespace nskyz
