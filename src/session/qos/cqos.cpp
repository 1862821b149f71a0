#include "session/qos/cqos.h"

#include "foundation/log/log_writer.h"
#include "session/qos/qos_clock.h"

namespace nskyz {
namespace av {

void CQOS::resetQosData() {
  m_bStart = 1;
  m_uStartSeq = m_uReceived = m_uStartTime = m_uMaxJitter = m_uLastJitter = 0;
  for (uint32_t& j : m_aJitters) j = 0;
  m_nAvgSeqCount = m_uHighestSeq = m_uLastTimeStamp = m_uLastArrival = 0;
  m_fReportedLoss = m_fLoss = 0;
  m_uMeanJitter = m_uExpectedSum = m_uReceivedSum = 0;
}

int CQOS::CalQosParam(uint32_t sequence, uint32_t timeStamp) {
  const uint32_t now = VJV_GetTickCount();
  if (m_bStart) {
    m_bStart = 0;
    m_uStartSeq = m_uHighestSeq = sequence;
    m_uReceived = 0;
    m_uLastTimeStamp = timeStamp;
    m_uMaxJitter = m_uLastJitter = 0;
    m_uStartTime = m_uLastArrival = now;
  } else if (sequence > m_uHighestSeq) {
    m_uHighestSeq = sequence;
  }
  ++m_uReceived;
  const uint32_t a = now - m_uLastArrival;
  const uint32_t b = timeStamp - m_uLastTimeStamp;
  const uint32_t jitter = a > b ? a - b : b - a;
  if (jitter > m_uMaxJitter) m_uMaxJitter = jitter;
  m_uLastJitter = jitter;
  m_uLastTimeStamp = timeStamp;
  m_uLastArrival = now;
  if (now - m_uStartTime < kWindowMs) return 0;
  CloseWindow(now, jitter);
  return 0;
}

void CQOS::CloseWindow(uint32_t now, uint32_t jitter) {
  if (m_nAvgSeqCount < kWindows) m_aJitters[m_nAvgSeqCount] = (m_uMaxJitter + jitter) / 2;
  const bool ordered = m_uHighestSeq >= m_uStartSeq;
  const uint32_t expected = ordered ? m_uHighestSeq - m_uStartSeq + 1 : m_uReceived;
  if (ordered && m_uReceived > expected) {
    // Duplicates: the window shows no loss.
    if (m_nAvgSeqCount <= 4) {
      m_aRecords[m_nAvgSeqCount] = {m_uReceived, m_uReceived, 0};
    } else {
      KYZ_LOGE("attention, m_nAvgSeqCount is invalid!!! m_nAvgSeqCount = %d", m_nAvgSeqCount);
    }
  } else {
    if (m_nAvgSeqCount >= kWindows) {
      KYZ_LOGE("attention, m_nAvgSeqCount is invalid!!! = %d", m_nAvgSeqCount);
      m_nAvgSeqCount = 0;
    }
    m_aRecords[m_nAvgSeqCount] = {m_uReceived, expected, now - m_uStartTime};
  }
  ++m_nAvgSeqCount;
  if (m_nAvgSeqCount == kWindows) {
    uint32_t received = 0;
    uint32_t expectedSum = 0;
    uint32_t duration = 0;
    uint32_t jitters = 0;
    for (uint32_t i = 0; i < kWindows; ++i) {
      received += m_aRecords[i].received;
      expectedSum += m_aRecords[i].expected;
      duration += m_aRecords[i].durationMs;
      jitters += m_aJitters[i];
      m_aRecords[i] = WindowRecord();
    }
    m_fLoss = expectedSum
                  ? static_cast<float>(expectedSum - received) * 100.0f / static_cast<float>(expectedSum)
                  : 0;
    m_uMeanJitter = jitters / kWindows;
    if (m_fLoss > 0)
      KYZ_LOGI("calc lost pkg rate: [%f][%d][%d] %d %d ", m_fLoss, expectedSum, received, duration,
               m_uMeanJitter);
    if ((m_fReportedLoss + m_fLoss) / 2 > 0.01f) {
      m_fReportedLoss = m_fLoss;
    } else {
      m_fReportedLoss = m_fLoss = 0;
    }
    m_nAvgSeqCount = 0;
    m_uExpectedSum = expectedSum;
    m_uReceivedSum = received;
  }
  m_bStart = 1;
}

}  // namespace av
}  // namespace nskyz
