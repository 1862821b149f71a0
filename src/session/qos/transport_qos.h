// transport_qos.h: receive statistics over 16-bit sequence numbers in the manner of RTP receiver
// reports: expected and received packets, the loss fraction and the interarrival jitter, reported
// at most once a second.
// Threads: none of its own; the caller serialises each instance.
#pragma once

#include <cstdint>

#include "foundation/log/log_every.h"

namespace nskyz {
namespace av {

class CTransportQos {
 public:
  static constexpr uint32_t kReportIntervalMs = 1000;
  // A packet further behind the highest sequence than this starts the count anew instead of
  // counting as late.
  static constexpr uint32_t kReorderWindow = 256;

  CTransportQos();
  void UpdateStatistics(uint32_t sequence, uint32_t timeStamp);
  // Each output may be null; 0.
  int Statistics(uint32_t* expected, uint32_t* received, uint32_t* jitter, float* lossFraction);
  // Whether the packet counts as new against the highest sequence so far.
  bool InOrderPacket(uint32_t sequence) const;

  uint32_t GetWrapCount() const { return m_uWrapCount; }
  uint32_t GetOldPacketCount() const { return _receivedOldPacketCount; }
  uint32_t GetInorderPacketCount() const { return _receivedInorderPacketCount; }
  uint32_t GetHighestSequence() const { return m_uHighestSeq; }

 private:
  int32_t _jitterQ4 = 0;
  uint32_t m_uLastArrival = 0;
  uint32_t m_uLastTimeStamp = 0;
  uint32_t m_uBaseSeq = 0;
  uint32_t m_uHighestSeq = 0;
  uint32_t m_uWrapCount = 0;
  uint32_t _receivedOldPacketCount = 0;
  uint32_t _receivedInorderPacketCount = 0;
  uint32_t _lastReportInorderPackets = 0;
  uint32_t _lastReportOldPackets = 0;
  uint32_t _lastReportSeqMax = 0;
  uint32_t _lastReportTotalPacket = 0;
  uint32_t _lastReportRealPacket = 0;
  uint32_t _lastReportJitter = 0;
  uint64_t m_uLastReportTime = 0;
  nskyz::av::LogEvery m_reportLog{5};  // the report line: the first, then every fifth
  bool m_bStarted = false;
};

}  // namespace av
}  // namespace nskyz
