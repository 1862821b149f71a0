/*
 * Passes encoded audio to a media sink and measures how much of it went out. SendNetPacket does
 * the work under the sink lock, which sink replacement and destruction also take, so the sink
 * cannot change in the middle of a send. A packet reported as sent updates two rate windows, and
 * the results are published in atomics. The rate getters read those atomics under locks of their
 * own and so do not wait for a send in progress.
 */
#include "session/bridge/net_work_sink_imp.h"

#include <algorithm>
#include <cstring>

#include "foundation/log/log_writer.h"
#include "session/qos/qos_clock.h"

namespace nskyz {
namespace av {

namespace {
constexpr uint32_t kRateWindowMs = 400;
constexpr float kRateScale = 0.9765625f;
// Bytes of the payload that the send rate leaves out, and the per-packet overhead it adds.
constexpr int kPayloadHeadBytes = 18;
constexpr int kPacketOverheadBytes = 48;
constexpr uint64_t kIdleResetMs = 3001;
}  // namespace

uint64_t BridgeNowMs() { return VJV_GetTickCount(); }

CNetWorkSinkImp::CNetWorkSinkImp(PX::CSpeechEngine*)
    : m_pPayloadWindow(new BitRateStat(kRateWindowMs, kRateScale)),
      m_pPacketWindow(new BitRateStat(kRateWindowMs, kRateScale)) {}

CNetWorkSinkImp::~CNetWorkSinkImp() {
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  ReplaceSink(nullptr);
}

void CNetWorkSinkImp::ReplaceSink(IMediaEngineSink* sink) {
  // AddRef comes before Release so that setting the sink already held cannot drop its last
  // reference in between.
  if (sink) sink->AddRef();
  if (m_pSink) m_pSink->Release();
  m_pSink = sink;
}

void CNetWorkSinkImp::Init(IMediaEngineSink* sink) {
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  ReplaceSink(sink);
  m_uSendPacket = 0;
  m_uSendPacketTs = 0;
  {
    // Rate locks are taken inside the sink lock, one after the other. The getters take only their
    // own rate lock, so no opposite order arises.
    nskyz::av::CXPLockGuard p(m_oPayloadRateLock);
    m_uLastTimeSendPacket = 0;
    m_uLatsetSendPacketTs = 0;
  }
  nskyz::av::CXPLockGuard p(m_oPacketRateLock);
  m_uLastTimeSendPacketPkt = 0;
  m_uLatestSendPacketTsPkt = 0;
}

void CNetWorkSinkImp::SetMediaEngineSink(IMediaEngineSink* sink) {
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  ReplaceSink(sink);
}

int CNetWorkSinkImp::SendNetPacket(const unsigned char* data, int length, int, unsigned stamp) {
  nskyz::av::CXPLockGuard hold(m_oSinkLock);
  if (!m_pSink) return -1;
  // The upper bound protects m_aBuffer. A length of 0 is valid even with null data and sends the
  // header alone.
  if (length < 0 || length > kMaxSendPacketBytes || (length > 0 && !data)) return -1;
  uint8_t header[kMediaHeaderBytes];
  std::memcpy(header, &stamp, 4);
  header[4] = kMediaTypeAudio;
  header[5] = 1;
  if (length > 0) std::memcpy(m_aBuffer, data, static_cast<size_t>(length));
  // Starts false, so a sink that leaves the flag untouched counts as not having sent.
  bool sent = false;
  m_pSink->OnMESendStreamData(header, kMediaHeaderBytes, m_aBuffer, length, stamp, &sent);
  if (sent) {
    const int64_t now = static_cast<int64_t>(BridgeNowMs());
    // The max keeps short packets from wrapping below zero: 10 bytes count as 0, 60 bytes as 42.
    // The packet window counts the same 60 bytes as 108.
    m_pPayloadWindow->Update(static_cast<uint32_t>(std::max(length, kPayloadHeadBytes) - kPayloadHeadBytes),
                             now);
    m_uPayloadBitRate = m_pPayloadWindow->Rate(now) * 8;
    m_pPacketWindow->Update(static_cast<uint32_t>(length + kPacketOverheadBytes), now);
    m_uPacketBitRate = m_pPacketWindow->Rate(now) * 8;
    m_uSendPacket += 1;
    m_uSendPacketTs = static_cast<uint64_t>(now);
  }
  return -1;
}

uint32_t CNetWorkSinkImp::ulGetAudioBr() {
  nskyz::av::CXPLockGuard hold(m_oPayloadRateLock);
  // The window is only tested for null here. Its contents belong to the sink lock, so the rate
  // comes from the atomic.
  if (!m_pPayloadWindow) return 0;
  uint32_t sentCount = m_uSendPacket.load();
  uint64_t sentTs = m_uSendPacketTs.load();
  if (sentCount == m_uLastTimeSendPacket && sentTs - m_uLatsetSendPacketTs >= kIdleResetMs) {
    KYZ_LOGI(
        "ulGetAudioBr, m_uSendPacket :%2d, m_uLastTimeSendPacket:%2d, m_uSendPacketTs :%2d, "
        "m_uLatsetSendPacketTs:%2d. \n",
        sentCount, m_uLastTimeSendPacket, static_cast<int>(sentTs), static_cast<int>(m_uLatsetSendPacketTs));
    m_uPayloadBitRate = 0;
    m_uLatsetSendPacketTs = sentTs;
  }
  m_uLastTimeSendPacket = sentCount;
  return m_uPayloadBitRate.load();
}

uint32_t CNetWorkSinkImp::ulGetAudioPktBr() {
  nskyz::av::CXPLockGuard hold(m_oPacketRateLock);
  if (!m_pPacketWindow) return 0;
  uint32_t sentCount = m_uSendPacket.load();
  uint64_t sentTs = m_uSendPacketTs.load();
  if (sentCount == m_uLastTimeSendPacketPkt && sentTs - m_uLatestSendPacketTsPkt >= kIdleResetMs) {
    KYZ_LOGI(
        "ulGetAudioPktBr, m_uSendPacket :%2d, m_uLastTimeSendPacketPkt:%2d, m_uSendPacketTs :%2d, "
        "m_uLatestSendPacketTsPkt:%2d. \n",
        sentCount, m_uLastTimeSendPacketPkt, static_cast<int>(sentTs),
        static_cast<int>(m_uLatestSendPacketTsPkt));
    m_uPacketBitRate = 0;
    m_uLatestSendPacketTsPkt = sentTs;
  }
  m_uLastTimeSendPacketPkt = sentCount;
  return m_uPacketBitRate.load();
}

}  // namespace av
}  // namespace nskyz
