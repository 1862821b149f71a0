#include "session/qos/transport_qos.h"

#include "foundation/log/log_writer.h"
#include "session/qos/qos_clock.h"

namespace nskyz {
namespace av {

CTransportQos::CTransportQos() : m_uLastReportTime(VJV_GetTickCount()) {}

bool CTransportQos::InOrderPacket(uint32_t sequence) const {
  // Serial-number arithmetic on 16 bits: ahead (forward wraps included) is new, a little behind
  // is late or a duplicate, far behind is a new start.
  const uint16_t ahead = static_cast<uint16_t>(sequence - m_uHighestSeq);
  if (ahead == 0) return false;
  if (ahead < 0x8000) return true;
  const uint32_t behind = 0x10000u - ahead;
  return behind > kReorderWindow;
}

void CTransportQos::UpdateStatistics(uint32_t sequence, uint32_t timeStamp) {
  const uint32_t now = VJV_GetTickCount();
  if (!m_bStarted) {
    m_bStarted = true;
    m_uBaseSeq = m_uHighestSeq = sequence;
    _receivedInorderPacketCount = 1;
    m_uLastArrival = now;
    m_uLastTimeStamp = timeStamp;
    return;
  }
  if (!InOrderPacket(sequence)) {
    ++_receivedOldPacketCount;
    m_uLastTimeStamp = timeStamp;
    return;
  }
  ++_receivedInorderPacketCount;
  if (static_cast<int32_t>(sequence - m_uHighestSeq) < 0) ++m_uWrapCount;
  m_uHighestSeq = sequence;
  if (_receivedInorderPacketCount > 1 && timeStamp != m_uLastTimeStamp) {
    const int64_t arrival = static_cast<int64_t>(now) - m_uLastArrival;
    const int64_t stamps = static_cast<int64_t>(timeStamp) - m_uLastTimeStamp;
    const int64_t d = arrival > stamps ? arrival - stamps : stamps - arrival;
    if (d / 8 <= 624) {
      const int32_t diffQ4 = static_cast<int32_t>(d * 16) - _jitterQ4;
      _jitterQ4 += (diffQ4 + 8) >> 4;
      if (d >= 401)
        KYZ_LOGI("timeDiffSamples:%d,jitterDiffQ4 :%d, _jitterQ4%d,", static_cast<int>(d), diffQ4, _jitterQ4);
    }
  }
  m_uLastArrival = now;
  m_uLastTimeStamp = timeStamp;
}

int CTransportQos::Statistics(uint32_t* expected, uint32_t* received, uint32_t* jitter, float* lossFraction) {
  const uint64_t now = VJV_GetTickCount();
  if (now - m_uLastReportTime < kReportIntervalMs) {
    if (expected) *expected = _lastReportTotalPacket;
    if (received) *received = _lastReportRealPacket;
    if (jitter) *jitter = _lastReportJitter >> 3;
    if (lossFraction) {
      *lossFraction =
          _lastReportTotalPacket != 0 && _lastReportTotalPacket != _lastReportRealPacket
              ? static_cast<float>(static_cast<int64_t>(_lastReportTotalPacket) - _lastReportRealPacket) /
                    static_cast<float>(_lastReportTotalPacket)
              : 0.0f;
    }
    return 0;
  }
  m_uLastReportTime = now;
  if (_lastReportInorderPackets == 0) _lastReportSeqMax = m_uBaseSeq - 1;
  const uint32_t reference = _lastReportSeqMax;
  const uint32_t exp = m_uHighestSeq >= reference ? m_uHighestSeq - reference : 0;
  const uint32_t rec = (_receivedInorderPacketCount - _lastReportInorderPackets) +
                       (_receivedOldPacketCount - _lastReportOldPackets);
  if (exp >= 121) {
    KYZ_LOGI(
        "_receivedInorderPacketCount :%d, _lastReportInorderPackets%d,_receivedOldPacketCount=%d "
        "_lastReportInorderPackets:%d, _lastReportOldPackets:%d:_lastReportSeqMax%d ",
        _receivedInorderPacketCount, _lastReportInorderPackets, _receivedOldPacketCount,
        _lastReportInorderPackets, _lastReportOldPackets, _lastReportSeqMax);
  }
  if (expected) *expected = exp;
  if (received) *received = rec;
  if (lossFraction) {
    *lossFraction = m_uHighestSeq > reference && exp != rec
                        ? static_cast<float>(static_cast<int64_t>(exp) - rec) / static_cast<float>(exp)
                        : 0.0f;
  }
  if (jitter) *jitter = static_cast<uint32_t>(_jitterQ4) >> 3;
  _lastReportRealPacket = rec;
  _lastReportJitter = static_cast<uint32_t>(_jitterQ4);
  _lastReportInorderPackets = _receivedInorderPacketCount;
  _lastReportOldPackets = _receivedOldPacketCount;
  _lastReportSeqMax = m_uHighestSeq;
  _lastReportTotalPacket = exp;
  if (m_reportLog.Due()) {
    KYZ_LOGI(
        "_lastReportTotalPacket :%d, _lastReportRealPacket%d,_lastReportJitter=%d "
        "_lastReportInorderPackets:%d, _lastReportOldPackets:%d:_lastReportSeqMax%d ",
        _lastReportTotalPacket, _lastReportRealPacket, _lastReportJitter, _lastReportInorderPackets,
        _lastReportOldPackets, _lastReportSeqMax);
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
