#include "session/quality/dwk_session_quality.h"

#include <climits>
#include <cstring>

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "platform/sysinfo/client_info.h"
#include "roomlogic/base/dwk_room_stat.h"
#include "session/audiologic/i_core_audio_logic.h"
#include "transport/reporthook/av_report_hook.h"

using nskyz::av::AVReportHook;
using nskyz::av::tagMEAudioStatDef;

namespace {

constexpr const char* kNoStatistics = "DWKQualityStatistics::GetInstance fialed";
constexpr uint32_t kHelloMs = CDWKSessionQuality::kHelloPeriodMs;

static_assert(sizeof(::MEReportDef) == 18 * sizeof(uint32_t), "the heartbeat's member report is 18 words");

// A bit rate (kbit/s) over the heartbeat period, as the report sums take it.
int PeriodSample(uint32_t kbps) {
  const uint64_t v = uint64_t{kbps} * kHelloMs;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

uint32_t Word(const uint8_t (&bytes)[16], int index) {
  uint32_t w = 0;
  std::memcpy(&w, bytes + 4 * index, sizeof w);
  return w;
}

// The engine status fields of the statistics record as one heartbeat word.
uint32_t PackedEngineStatus(const tagMEAudioStatDef& s) {
  return (s.uEngineB & 0x1u) | (s.uEngineE & 0x1u) << 1 | (s.uEngineF & 0x1u) << 2 |
         (s.uEngineC & 0x3u) << 3 | (s.uEngineA & 0x7u) << 5 | (s.uEngineD & 0x7u) << 8 |
         (Word(s.aEngineG, 2) & 0x7u) << 11;
}

void CopyReports(const std::vector<nskyz::av::MEReportDef>& from, std::vector<::MEReportDef>& to) {
  to.assign(from.size(), ::MEReportDef());
  for (size_t i = 0; i < from.size(); ++i) std::memcpy(&to[i], from[i].w, sizeof(::MEReportDef));
}

}  // namespace

CDWKSessionQuality::CDWKSessionQuality(ISessionQualityHost* host, VJV_TickSource tick)
    : m_host(host), m_tick(tick), m_recvStat(false, tick) {}

CDWKSessionQuality::~CDWKSessionQuality() {
  nskyz::av::CXPLockGuard hold(m_estimatorLock);
  IBandEstimator::DestroyBandEstimator(m_pEstimator);
  m_pEstimator = nullptr;
}

AVScopePtr<ICoreAudioLogic> CDWKSessionQuality::QueryAudioLogic() {
  ICoreAudioLogic* raw = nullptr;
  AVScopePtr<ICoreAudioLogic> audio;
  if (m_host->QualityHost_QueryAudioLogic(&raw) && raw != nullptr) audio.Attach(raw);
  return audio;
}

// ---- heartbeat

void CDWKSessionQuality::RoomLogic_OnHelloBegin(AVObject* sender, tagHelloSend* hello) {
  if (hello == nullptr) {
    KYZ_LOGE("AV_ASSERT_NO_MESSAGE Failed %s(%d)", __FILE__, __LINE__);
    return;
  }
  uint32_t clientTimeMs = 0;
  uint16_t appCpu = 0;
  uint16_t systemCpu = 0;
  if (!m_host->QualityHost_OnHelloBegin(&clientTimeMs, &appCpu, &systemCpu)) clientTimeMs = 0;
  hello->dwSpare11 = clientTimeMs;
  hello->dwCpuFreq = static_cast<uint32_t>(ClientInfo::GetInstance()->getCpuFreq());
  hello->wExeCpuRate = appCpu;
  hello->wSysCpuRate = systemCpu;
  if (AVReportHook::QualityReportLevel() >= 2 && appCpu != 0 && systemCpu != 0)
    AVReportHook::AddQualityCpuSample(appCpu, systemCpu);

  AVScopePtr<ICoreAudioLogic> audio = QueryAudioLogic();
  if (!audio) {
    hello->cFlag |= kNoMicFlag;
  } else {
    tagAudioReportState& report = hello->audioReportState;
    if (audio->IsRecStreamEnabled()) {
      report.dwMicStatus = kAudioStateMicOn;
    } else {
      report.dwMicStatus = kAudioStateMicOff;
      hello->cFlag |= kNoMicFlag;
    }
    tagMEAudioStatDef stat;
    audio->GetStat(&stat, true);

    const int sendSample = PeriodSample(stat.uSendBitRate);
    const int recvSample = PeriodSample(stat.uRecvBitRate);
    AVReportHook::AddAudioSample(sendSample, recvSample);
    AVReportHook::AddAudioTime(stat.uSendBitRate != 0 ? kHelloMs : 0, stat.uRecvBitRate != 0 ? kHelloMs : 0);
    AVReportHook::AddQualityAudioSample(sendSample, recvSample);

    report.dwDelay = stat.uRtt;
    report.dwBytes = stat.uRecvBitRate;
    report.dwJitter = stat.uJitter;
    report.dwRecvExpect = stat.uExpected;
    report.dwRecved = stat.uReceived;
    report.dwLossTime = stat.uRoomType;
    report.dwLossModel = stat.uReserved4;
    report.dwQuality0 = stat.audio_quality;
    report.dwQuality1 = stat.audio_qualityeva;
    report.dwField14 = PackedEngineStatus(stat);
    report.dwInDevMeterVal = Word(stat.aEngineG, 0);
    report.dwOutDevMeterVal = Word(stat.aEngineG, 1);
    report.dwField17 = Word(stat.aEngineG, 3);
    CopyReports(stat.reports, report.channels);

    DWKQuality_UpdateAudioStat(stat);
    DWKQuality_UpdateAVStat(stat);
    // The board's retransmission figures follow the histograms each heartbeat.
    DWKQuality_SetAudioArqInfo();

    report.dwEncBr = stat.uSendBitRate;
    report.dwEncPktBr = stat.uSendPktBitRate;
    hello->dwAudioBandwidth = GetAudioBandwidth();
    hello->dwAudioBandwidthStatus = GetAudioBandwidthStatus();

    OnTimerProcessKalman(m_tick(), report.dwDelay);
    uint32_t* arq[tagMEAudioStatDef::kArqWords] = {&report.dwLossRateBeforeArq, &report.dwLossRateAfterArq,
                                                   &report.dwBitRateBeforeArq,  &report.dwBitRateAfterArq,
                                                   &report.dwArqMaxReqCounts,   &report.dwArqAvgReqCounts,
                                                   &report.dwArqMaxCostTime,    &report.dwArqAvgCostTime,
                                                   &report.dwArqRequestCount,   &report.dwArqReceiveCount};
    for (int i = 0; i < tagMEAudioStatDef::kArqWords; ++i) *arq[i] = stat.aArq[i];
  }
  audio.reset();
  DWKQuality_UpdateDurations();
  DWKQuality_UpdateRoomStat(0, 0, sender != nullptr ? m_host->QualityHost_GetUserCount(sender) : 0);
}

void CDWKSessionQuality::RoomLogic_OnHelloEnd(AVObject* /*sender*/, uint32_t rttMs, uint16_t roomType) {
  uint32_t threshold = 0;
  if (AVScopePtr<ICoreAudioLogic> audio = QueryAudioLogic()) {
    audio->OnHelloEnd(rttMs, roomType);
    threshold = audio->GetKalmanThreshold();
  }
  EnableAudioKalman(threshold != 0 ? 1 : 0);
  SetKalmanThreshold(threshold);
}

// ---- bandwidth estimator

void CDWKSessionQuality::OnRecvAudioKalman(uint32_t length, uint32_t timeStamp, uint32_t nowMs) {
  nskyz::av::CXPLockGuard hold(m_estimatorLock);
  if (m_pEstimator != nullptr) m_pEstimator->OnRecvPacket(length, timeStamp, nowMs);
}

void CDWKSessionQuality::OnTimerProcessKalman(uint32_t nowMs, uint32_t rttMs) {
  nskyz::av::CXPLockGuard hold(m_estimatorLock);
  if (m_pEstimator == nullptr) return;
  m_pEstimator->UpdateRtt(rttMs);
  m_pEstimator->Process(nowMs);
}

void CDWKSessionQuality::EnableAudioKalman(uint32_t enable) {
  if (enable != 1) return;
  nskyz::av::CXPLockGuard hold(m_estimatorLock);
  if (m_pEstimator != nullptr) return;
  // The estimator logs its own creation ("Create Multi--User Audio Kalman Module.").
  m_pEstimator = IBandEstimator::CreateBandEstimator(kKalmanInitialRate);
}

// The estimator has no lock of its own and the network task feeds it, so every use of it here
// takes the estimator lock too.
void CDWKSessionQuality::SetKalmanThreshold(uint32_t threshold) {
  if (threshold != 0) {
    nskyz::av::CXPLockGuard hold(m_estimatorLock);
    if (m_pEstimator != nullptr) m_pEstimator->SetOverUseInitialThreshold(static_cast<double>(threshold));
  }
  if (m_thresholdLog.Due())
    KYZ_LOGI("<kalman> Save Muti--User Audio Overuse Threshold %f", static_cast<double>(threshold));
}

uint32_t CDWKSessionQuality::GetAudioBandwidth() {
  uint32_t bw = 0;
  {
    nskyz::av::CXPLockGuard hold(m_estimatorLock);
    if (m_pEstimator != nullptr) bw = m_pEstimator->LatestEstimateBW();
  }
  if (m_bandwidthLog.Due()) KYZ_LOGI("GetAudioBandwidth: %d", static_cast<int>(bw));
  m_host->QualityHost_SetAudioBandwidth(bw);
  return bw;
}

uint32_t CDWKSessionQuality::GetAudioBandwidthStatus() {
  uint32_t status = 0;
  {
    nskyz::av::CXPLockGuard hold(m_estimatorLock);
    if (m_pEstimator != nullptr) status = static_cast<uint32_t>(m_pEstimator->LatestEstimateStatus());
  }
  if (m_statusLog.Due())
    KYZ_LOGI("GetAudioBandwidthStatus: %d, Normal:0, Under:1, Over:2.", static_cast<int>(status));
  m_host->QualityHost_SetAudioNetStatus(status);
  return status;
}

bool CDWKSessionQuality::HasEstimator() {
  nskyz::av::CXPLockGuard hold(m_estimatorLock);
  return m_pEstimator != nullptr;
}

// ---- per-heartbeat statistics

void CDWKSessionQuality::DWKQuality_UpdateAudioStat(const tagMEAudioStatDef& stat) {
  const bool written = AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& c) {
    ++c.dwUpdateCount;
    c.audioLinkDelay.AddValue(stat.uRtt);
    c.audioJitter.AddValue(stat.uJitter);
  });
  if (!written) {
    KYZ_LOGE("%s", kNoStatistics);
    return;
  }
  // A state of 0 gives 0xFFFFFFFF: a silent side is counted in the last bucket, not in the sum.
  const uint32_t ownMic = static_cast<uint32_t>(AVReportHook::GetUserState(nskyz::av::kUserStateOwnMic));
  const uint32_t otherMic = static_cast<uint32_t>(AVReportHook::GetUserState(nskyz::av::kUserStateOtherMic));
  nskyz::av::CXPLockGuard hold(m_histogramLock);
  m_sendBitRate.Add(stat.uSendPktBitRate != 0 ? stat.uSendPktBitRate : ownMic - 1);
  m_recvBitRate.Add(stat.uRecvBitRate != 0 ? stat.uRecvBitRate : otherMic - 1);
  m_jitter.Add(stat.uJitter);
  m_pesq.Add(stat.audio_quality);
  m_arqLossBefore.Add(stat.aArq[0] / 100);
  m_arqLossAfter.Add(stat.aArq[1] / 100);
  m_arqBitRateBefore.Add(stat.aArq[2]);
  m_arqBitRateAfter.Add(stat.aArq[3]);
  m_arqMaxReqCnt.Add(stat.aArq[4]);
  m_arqAvgReqCnt.Add(stat.aArq[5]);
  m_arqMaxCostTime.Add(stat.aArq[6]);
  m_arqAvgCostTime.Add(stat.aArq[7]);
}

void CDWKSessionQuality::DWKQuality_UpdateAVStat(const tagMEAudioStatDef& /*stat*/) {
  tagDWKRoomStat room;
  if (!m_host->QualityHost_GetRoomStat(&room)) return;
  if (!QueryAudioLogic()) return;
  // Each pair's current version: the reliable-UDP figures while its direction runs over it.
  const bool udtSend = room.m_udtSendOn != 0;
  const bool udtRecv = room.m_udtRecvOn != 0;
  const uint32_t sendLoss = udtSend ? room.m_udtSendLoss : room.m_sendLossRate;
  const uint32_t recvLoss = udtRecv ? room.m_udtRecvLoss : room.m_recvLossRate;
  const uint32_t sendMode = udtSend ? room.m_udtSendLoss4 : room.m_sendLossRate2;
  const uint32_t recvMode = udtRecv ? room.m_udtRecvLoss4 : room.m_recvJitter;
  const bool written = AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& c) {
    c.audioVideoSendLossPackRate.AddValue(sendLoss);
    c.audioVideoRecvLossPackRate.AddValue(recvLoss);
    c.audioVideoSendLossPackMode.AddValue(sendMode);
    c.audioVideoRecvLossPackMode.AddValue(recvMode);
  });
  if (!written) {
    KYZ_LOGE("%s", kNoStatistics);
    return;
  }
  m_recvStat.UpdateStat();
}

void CDWKSessionQuality::DWKQuality_UpdateDurations() {
  AVScopePtr<ICoreAudioLogic> audio = QueryAudioLogic();
  if (!audio) return;
  const bool mic = audio->IsRecStreamEnabled();
  const bool speaker = audio->IsPlayStreamEnabled();
  AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& c) {
    if (mic) c.dwMicOnTimeMs += kHelloMs;
    if (speaker) c.dwSpeakerOnTimeMs += kHelloMs;
  });
}

void CDWKSessionQuality::DWKQuality_UpdateRoomStat(uint16_t /*unused1*/, uint16_t /*unused2*/,
                                                   uint32_t userCount) {
  tagDWKRoomStat room;
  const bool hasRoom = m_host->QualityHost_GetRoomStat(&room);
  const bool written = AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& c) {
    c.jvCpuUsagRate.AddValue(0);
    c.sysCpuUsageRate.AddValue(0);
    c.roomMemberCount.AddValue(userCount);
    if (!hasRoom) return;
    c.intServerDelay.AddValue(room.m_rtt);
    c.ddwServerDelaySum += room.m_rtt;
    // The loss rate weighted by the packets of each direction.
    const uint64_t packets = uint64_t{room.m_sendPktRate} + room.m_recvPktRate;
    const uint64_t weighted = uint64_t{room.m_sendPktRate} * room.m_sendLossRate +
                              uint64_t{room.m_recvPktRate} * room.m_recvLossRate;
    c.ddwLossRateSum += packets != 0 ? weighted / packets : 0;
    ++c.dwRoomStatCount;
  });
  if (written) ++m_roomStatCount;
}

// ---- end of room

void CDWKSessionQuality::DWKQuality_SetAudioStat() {
  uint32_t big = 0;
  uint32_t small = 0;
  m_host->QualityHost_GetAudioBreakNum(big, small);
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t third = 0;
  const bool hasEngine = m_host->QualityHost_GetAudioQuality(first, second, third);
  DWKReportContent::tagDWKAudioQualityRate rate;
  const bool written = AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& c) {
    c.dwBigBreakCount = big;
    c.dwSmallBreakCount = small;
    if (hasEngine) c.audioQualityRate.SetAAudioQuality(first, second);
    rate = c.audioQualityRate;
  });
  if (!written) {
    KYZ_LOGE("%s", kNoStatistics);
    return;
  }
  if (!hasEngine) return;
  const uint32_t* v = rate.values;
  KYZ_LOGI("CSReport-Multi Audio Stat[%d %d %d %d %d %d] AvgQuality:%d\n", static_cast<int>(v[0] >> 8),
           static_cast<int>(v[1] >> 8), static_cast<int>(v[2] >> 8), static_cast<int>(v[3] >> 8),
           static_cast<int>(v[4] >> 8), static_cast<int>(v[5] >> 8), static_cast<int>(v[6] >> 8));
}

void CDWKSessionQuality::DWKQuality_SetAudioArqInfo() {
  nskyz::av::CXPLockGuard hold(m_histogramLock);
  const CVjvDetailStat* arq[] = {&m_arqLossBefore, &m_arqLossAfter, &m_arqBitRateBefore, &m_arqBitRateAfter,
                                 &m_arqMaxReqCnt,  &m_arqAvgReqCnt, &m_arqMaxCostTime,   &m_arqAvgCostTime};
  const uint32_t fields[] = {nskyz::av::kAudioArqLossBefore,    nskyz::av::kAudioArqLossAfter,
                             nskyz::av::kAudioArqBitrateBefore, nskyz::av::kAudioArqBitrateAfter,
                             nskyz::av::kAudioArqMaxReqCnt,     nskyz::av::kAudioArqAvgReqCnt,
                             nskyz::av::kAudioArqMaxCostTime,   nskyz::av::kAudioArqAvgCostTime};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    uint32_t words[2] = {};
    arq[i]->CopyResult(words, 2, 255, 0);
    AVReportHook::SetAudioArqValue(fields[i], uint64_t{words[0]} << 32 | words[1]);
  }
}

CVjvDetailStat CDWKSessionQuality::Histogram(EHistogram which) {
  nskyz::av::CXPLockGuard hold(m_histogramLock);
  const CVjvDetailStat* all[kHistogramCount] = {
      &m_sendBitRate,   &m_recvBitRate,  &m_jitter,           &m_pesq,
      &m_arqLossBefore, &m_arqLossAfter, &m_arqBitRateBefore, &m_arqBitRateAfter,
      &m_arqMaxReqCnt,  &m_arqAvgReqCnt, &m_arqMaxCostTime,   &m_arqAvgCostTime};
  return which >= 0 && which < kHistogramCount ? *all[which] : CVjvDetailStat();
}

// ---- member counts

bool CDWKSessionQuality::SetUserCount(uint32_t CDWKSessionQuality::*field, uint32_t n) {
  nskyz::av::CXPLockGuard hold(m_countLock);
  const bool changed = this->*field != n || m_bUserNumPending;
  this->*field = n;
  m_bUserNumPending = false;
  return changed;
}

bool CDWKSessionQuality::SetaudioStreamsNum(uint32_t n) {
  nskyz::av::CXPLockGuard hold(m_countLock);
  const bool changed = m_audioStreamsNum != n || m_bStreamNumPending;
  m_audioStreamsNum = n;
  m_bStreamNumPending = false;
  return changed;
}

bool CDWKSessionQuality::SetallUserNum(uint32_t n) {
  return SetUserCount(&CDWKSessionQuality::m_allUserNum, n);
}
bool CDWKSessionQuality::SetaccUserNum(uint32_t n) {
  return SetUserCount(&CDWKSessionQuality::m_accUserNum, n);
}
bool CDWKSessionQuality::SetproxyUserNum(uint32_t n) {
  return SetUserCount(&CDWKSessionQuality::m_proxyUserNum, n);
}

uint32_t CDWKSessionQuality::GetaudioStreamsNumber() {
  nskyz::av::CXPLockGuard hold(m_countLock);
  return m_audioStreamsNum;
}

uint32_t CDWKSessionQuality::GetallUserNum() {
  nskyz::av::CXPLockGuard hold(m_countLock);
  return m_allUserNum;
}

uint32_t CDWKSessionQuality::GetaccUserNum() {
  nskyz::av::CXPLockGuard hold(m_countLock);
  return m_accUserNum;
}

uint32_t CDWKSessionQuality::GetproxyUserNum() {
  nskyz::av::CXPLockGuard hold(m_countLock);
  return m_proxyUserNum;
}
