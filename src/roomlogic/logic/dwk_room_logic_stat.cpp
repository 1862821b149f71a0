// The room logic's statistics: the transport snapshot, the statistics block as of the last
// heartbeat, and the twelve bit-rate and loss-rate histograms of the quality report's content.
#include "foundation/log/log_writer.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "signalling/base/assert_log.h"

namespace {

// Gathers the room logic's figures in three steps. SaveParas copies a heartbeat's counters into
// m_roomStatParam, UpdateReportContent closes the sample windows and feeds the six bit-rate
// histograms, and GetAVQulityInfo turns the histograms into report shares. GetStat and GetParas
// hand out copies of the transport snapshot and of the block. Snapshot, block and histograms each
// have their own lock, and these methods release one before taking another, so no lock order
// arises among them. GetServerInfo is called with none of the three held here.
constexpr uint32_t kMaxLossRate = 10000;
constexpr uint32_t kOffSample = 0xFFFFFFFFu;  // the stream was off: no rate
// Fields of an encoder entry the block keeps, and of a decoder entry after its tiny id.
constexpr int kAudioStreamFields[nskyz::av::RoomStatAudioStream::kFields] = {0,  1,  2,  4,  5,  11, 12, 9,
                                                                             13, 14, 15, 16, 17, 18, 19};
// Entry i of the kept values comes from decoder field kStreamFields[i], counted after the id
// words: values[3] is field 14, which is e.values[16]. The order is the block's, so it must not be
// sorted.
constexpr int kStreamFields[nskyz::av::RoomStatStream::kFields] = {0, 1, 2, 14, 13, 15, 19, 20};
constexpr int kDecoderIdWords = 2;  // the tiny id before the decoder entry's fields

// kbit/s over the 2 s window of `stat`, or the off mark.
uint32_t RateSample(CVjvSampleStat& stat, bool on) {
  // Bytes times 8 over 2000 ms give kbit/s: 25000 bytes make 100. The product is formed in 64
  // bits, since 32 bits would wrap from 536870912 bytes on.
  return on ? static_cast<uint32_t>(uint64_t{stat.GetSampleValue()} * 8 / 2000) : kOffSample;
}

// The result of Shares is dropped: for a histogram without samples the destination keeps what the
// caller put there.
void CopyShares(const CHDLogicReport8& from, DWKReportContent::tagDWKDistribution8& to) {
  from.Shares(to.shares, to.sum);
}

}  // namespace

bool CDWKRoomLogic::GetStat(tagDWKRoomStat* out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  tagRoomSvrInfo server;
  const bool known = GetServerInfo(&server);
  nskyz::av::CXPLockGuard g(m_transportLock);
  if (known) m_stat.m_server = server;
  m_stat.m_bServerUdtEnable = m_bServerUdtEnable.load();
  *out = m_stat;
  return true;
}

bool CDWKRoomLogic::GetParas(nskyz::av::RoomStatParam* out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  nskyz::av::CXPLockGuard g(m_reportLock);
  *out = m_roomStatParam;
  return true;
}

int CDWKRoomLogic::SaveParas(tagHelloSend* send) {
  if (send == nullptr) return 1;
  tagDWKRoomStat stat;
  {
    nskyz::av::CXPLockGuard g(m_transportLock);
    stat = m_stat;
  }
  tagRoomSvrInfo server;
  const bool known = GetServerInfo(&server);
  nskyz::av::CXPLockGuard g(m_reportLock);
  nskyz::av::RoomStatParam& p = m_roomStatParam;
  p.tick_count_begin = send->dwUTimeBegin;
  p.tick_count_end = send->dwUTimeEnd;
  // Bytes x 8 / 1024 over 2 s reduce to a division by 256: 64000 bytes give 250. The packet counts
  // below are halved for the same 2 s.
  p.kbps_send = send->dwSendBytes / 256;
  p.send.loss_rate = stat.m_sendLossRate;
  // A rate of 10000 or more is not taken over; the block then keeps its previous value.
  if (stat.m_udtSendLoss < kMaxLossRate) p.send.loss_rate_udt = stat.m_udtSendLoss;
  p.send.packet_rate = send->dwSendPackets / 2;
  p.send_loss_rate2 = stat.m_sendLossRate2;
  p.kbps_recv = send->dwRecvBytes / 256;
  if (stat.m_udtRecvLoss < kMaxLossRate) p.recv.loss_rate_udt = stat.m_udtRecvLoss;
  // With no packet expected there is nothing to lose, so a rate left from earlier traffic is not
  // shown.
  p.recv.loss_rate = send->dwExpectPackets != 0 ? stat.m_recvLossRate : 0;
  p.recv.packet_rate = send->dwRecvPackets / 2;
  p.udt_unsend = stat.m_udtUnsentData;
  // Address and port are replaced only by a known, non-zero value, so the last usable server stays
  // in the block; isTcp, in contrast, falls back to 0 when no server is known.
  if (known && server.dwIp != 0) p.interfaceIP = server.dwIp;
  if (known && server.wPort != 0) p.interfacePort = server.wPort;
  p.clientIP = stat.m_clientIp;
  p.isTcp = known && server.bTcp != 0 ? 1 : 0;
  p.isOc = stat.m_bAccType1;
  p.jitter = send->wJitter;
  p.exe_cpu_rate = send->wExeCpuRate;
  p.sys_cpu_rate = send->wSysCpuRate;
  p.RTT = send->dwRTT;
  p.UDTEnable = m_bServerUdtEnable.load();
  p.audioStreams.clear();
  for (const tagVideoEncState& e : send->videoReportState.encStates) {
    nskyz::av::RoomStatAudioStream s;
    for (int i = 0; i < nskyz::av::RoomStatAudioStream::kFields; ++i)
      s.values[i] = e.values[kAudioStreamFields[i]];
    p.audioStreams.push_back(s);
  }
  p.streams.clear();
  p.losses.clear();
  for (const tagVideoDecState& e : send->videoReportState.decStates) {
    const uint32_t* f = e.values + kDecoderIdWords;
    nskyz::av::RoomStatStream s;
    s.tinyId = uint64_t{e.values[0]} << 32 | e.values[1];
    for (int i = 0; i < nskyz::av::RoomStatStream::kFields; ++i) s.values[i] = f[kStreamFields[i]];
    p.streams.push_back(s);
    nskyz::av::RoomStatLoss l;
    // The share of f[3] that f[4] falls short by: 200 and 190 give about 0.05. A zero f[3] counts
    // as no loss and avoids dividing by zero.
    l.lossRate = f[3] != 0 ? 1.0f - static_cast<float>(f[4]) / static_cast<float>(f[3]) : 0.0f;
    l.value1 = f[7];
    l.value2 = f[9];
    p.losses.push_back(l);
  }
  return 1;
}

void CDWKRoomLogic::UpdateReportContent() {
  for (CVjvSampleStat* s : {&m_audioSendStat, &m_audioRecvStat, &m_videoSendStat, &m_videoRecvStat,
                            &m_totalSendStat, &m_totalRecvStat, &m_audioLostStat, &m_videoLostStat}) {
    s->UpdateStat();
  }
  IRoomQualityReport& quality = CRoomLogicHooks::Quality();
  // The user states are asked for before the histogram lock is taken, so the installed report,
  // which has its own locking, does not run under it.
  const bool audioSend = quality.GetUserState(0);
  const bool videoSend = quality.GetUserState(1);
  const bool audioRecv = quality.GetUserState(2);
  const bool videoRecv = quality.GetUserState(3);
  nskyz::av::CXPLockGuard g(m_histogramLock);
  m_audioSendBitRate.Add(RateSample(m_audioSendStat, audioSend));
  m_audioRecvBitRate.Add(RateSample(m_audioRecvStat, audioRecv));
  m_videoSendBitRate.Add(RateSample(m_videoSendStat, videoSend));
  m_videoRecvBitRate.Add(RateSample(m_videoRecvStat, videoRecv));
  // The total is on when either stream is; only with both off does it get the off mark.
  m_totalSendBitRate.Add(RateSample(m_totalSendStat, videoSend || audioSend));
  m_totalRecvBitRate.Add(RateSample(m_totalRecvStat, videoRecv || audioRecv));
}

void CDWKRoomLogic::GetAVQulityInfo(DWKReportContent::tagDWKAllReportContent* content) {
  if (!KYZ_CHECK(content != nullptr)) return;
  m_rttStat.UpdateStat();
  content->dwAvgRtt = m_rttStat.GetValueAvg(1);
  {
    nskyz::av::CXPLockGuard g(m_histogramLock);
    content->dwAudioSendLossAvg = m_audioSendLoss.SampleAverage();
    content->dwAudioRecvLossAvg = m_audioRecvLoss.SampleAverage();
    CopyShares(m_audioSendBitRate, content->audioSendBitRate);
    CopyShares(m_audioRecvBitRate, content->audioRecvBitRate);
    CopyShares(m_audioSendLoss, content->audioSendLossPackRate);
    CopyShares(m_audioRecvLoss, content->audioRecvLossPackRate);
    CopyShares(m_totalSendBitRate, content->audioVideoSendBitRate);
    CopyShares(m_totalRecvBitRate, content->audioVideoRecvBitRate);
    CopyShares(m_totalSendLoss, content->audioVideoSendLossPackRate);
    CopyShares(m_totalRecvLoss, content->audioVideoRecvLossPackRate);
    CopyShares(m_videoSendBitRate, content->videoSendBitRate);
    CopyShares(m_videoRecvBitRate, content->videoRecvBitRate);
    CopyShares(m_videoSendLoss, content->videoSendLossPackRate);
    CopyShares(m_videoRecvLoss, content->videoRecvLossPackRate);
  }
  nskyz::av::CXPLockGuard g(m_reportLock);
  content->dwUdtSendQueue = m_qosSendQueue;
  content->dwUdtRecvQueue = m_qosRecvQueue;
  // The single m_qosMode is reported for both directions.
  content->dwUdtSendMode = m_qosMode;
  content->dwUdtRecvMode = m_qosMode;
  content->dwUdtEnable = m_bServerUdtEnable.load();
}
