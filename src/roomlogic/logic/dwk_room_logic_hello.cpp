// The room logic's heartbeat cycle: the three timers (500 ms checks, 2 s heartbeat with its
// transport snapshot and link watch, 4 s packet log), the heartbeat's completion with the round
// trip, rates and losses, and the audio/video sync measurement.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_time.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "roomlogic/logic/room_recv_channels.h"
#include "signalling/base/assert_log.h"
#include "signalling/board/dwk_inside_param.h"
#include "signalling/network/multi_room_network_impl.h"

namespace {

constexpr uint32_t kMaxLossRate = 10000;  // 1/10000
constexpr size_t kPkgLogBytes = 1023;
constexpr int kOverSyncMs = 399;

// (a * scale + b - 1) / b in 64 bits, cut to 32; 0 for b = 0.
uint32_t CeilRate(uint64_t a, uint64_t scale, uint64_t b) {
  if (b == 0) return 0;
  // Adding b - 1 rounds up, so a small non-zero amount never shows as 0. With scale 8 and b in
  // milliseconds, bytes become kbit/s: 1001 bytes over 2000 ms give (8008 + 1999) / 2000 = 5.
  const uint64_t v = (a * scale + b - 1) / b;
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// 10000 - received x 10000 / expected in 64 bits, within 0..10000.
uint16_t LossRate(uint32_t received, uint32_t expected) {
  if (expected == 0) return 0;
  // The kept share is rounded down, so the loss is rounded up: 2 of 3 packets give 6666 kept and
  // 3334 lost. More packets received than expected count as no loss.
  const uint64_t kept = uint64_t{received} * kMaxLossRate / expected;
  return static_cast<uint16_t>(kept >= kMaxLossRate ? 0 : kMaxLossRate - kept);
}

// Limits instead of cutting off the high bits: 70000 becomes 65535, where a bare cast would give
// 4464.
uint16_t Cap16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

// The receiver's summary and channel records, handed to the quality report.
void ReportRecvRecords(ICoreCsProcessor& processor, IRoomQualityReport& quality, uint32_t& chnLossAudio,
                       uint32_t& chnLossVideo) {
  tagRecvInfo summary = {};
  processor.GetUdtRecvInfo(summary);
  // With no channels the two loss values keep what the caller put in them.
  if (summary.dwChnNum == 0) return;
  tagRecvChnStatInfo records[kMaxRecvChnRecords] = {};
  // The array is fixed in size, so the channel count reported by the processor is limited to it
  // before it is passed on.
  const uint32_t n = processor.GetUdtRecvChnInfo(records, std::min(summary.dwChnNum, kMaxRecvChnRecords));
  ReportRecvChannels(summary, records, n, quality, chnLossAudio, chnLossVideo);
}

// Appends a formatted piece to the log line, never past kPkgLogBytes.
void AppendLog(std::string& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLog(std::string& line, const char* format, ...) {
  if (line.size() >= kPkgLogBytes) return;
  char piece[128];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n <= 0) return;
  // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
  // append is therefore limited to the 127 characters piece can hold and to the room left: at 1000
  // bytes, a piece of 60 adds 23.
  line.append(piece, std::min<size_t>(static_cast<size_t>(n),
                                      std::min(sizeof piece - 1, kPkgLogBytes - line.size())));
}

}  // namespace

void CDWKRoomLogic::StartHello() { AsynStartHello(); }

// Called from another thread, it posts itself to the room logic's task and returns; on that task,
// or when there is no task, it does the work at once.
void CDWKRoomLogic::AsynStartHello() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (task != nullptr && !task->IsCurrentThread()) {
    nskyz::av::CXPTaskBase::PushTask(
        task, MakeAsynCall<tag_ac_CDWKRoomLogicAsynStartHello>(this, "AsynStartHello"));
    return;
  }
  AVScopePtr<Cs0x115_0x116::CCsCmdJob> job;
  job.Attach(new Cs0x115_0x116::CCsCmdJob());
  // The job is kept only if there is a sink and Init succeeds. The timers start either way;
  // without a job, OnHelloTimer still refreshes the statistics but sends nothing.
  if (GetRoomSink() && job->Init(m_pHelloInfo.get())) {
    job->SetCsProcessor(GetCsProcessor().get());
    m_helloJob = job;
  }
  SetTimer(kCheckTimerMs, kCheckTimerId, 0);
  SetTimer(kHelloTimerMs, kHelloTimerId, 0);
  SetTimer(kLogTimerMs, kLogTimerId, 0);
}

// The checks and the heartbeat run only while in the room; the packet log runs in any state, so
// counts left over from a room still get written.
void CDWKRoomLogic::OnTimer(unsigned int id) {
  AVScopePtr<CDWKRoomLogic> self(this);  // alive for the tick
  switch (id) {
    case kCheckTimerId:
      if (GetRoomState() == EDWKROOM_IN_ROOM) OnCheckTimer();
      break;
    case kHelloTimerId:
      if (GetRoomState() == EDWKROOM_IN_ROOM) OnHelloTimer();
      break;
    case kLogTimerId:
      OutputAudioPkgLog();
      break;
    default:
      break;
  }
}

// ---- timer 3

void CDWKRoomLogic::OnCheckTimer() {
  bool pending = false;
  {
    nskyz::av::CXPLockGuard g(m_positionLock);
    // The position or range is pending as long as the acknowledged value differs from the current
    // one, so the update is tried again on each check. The flag lets the call below run without
    // m_positionLock.
    pending = m_ackPosition != m_selfPosition || m_ackRange != m_recvRange;
  }
  if (pending) checkUpdateSelfPostion();

  const uint64_t now = m_pRoomInfo->NowMs();
  std::vector<uint64_t> idle;
  {
    nskyz::av::CXPLockGuard g(m_customSeqLock);
    for (const auto& e : m_customSeqCache) {
      // Idle ids are only collected here and reset after the loop, with m_customSeqLock released.
      // A lastTick of 0 is not counted as idle.
      if (e.second.lastTick != 0 && now - e.second.lastTick >= kCustomDataIdleMs) idle.push_back(e.first);
    }
  }
  for (uint64_t id : idle) resetCustomSeqCache(id);

  SampleAVSync();
}

// Keeps the latest pair of timestamps per member for SampleAVSync. Both maps are written under one
// lock, so a sample never mixes a new A with an old B.
void CDWKRoomLogic::SetSpecialInfo(EAVSPECIAL_INFO_TYPE type, void* info) {
  if (type != EAVSPECIAL_INFO_TA_TIMESTAMP || info == nullptr) return;
  const auto* ta = static_cast<const tagAVSpecialInfoTA*>(info);
  nskyz::av::CXPLockGuard g(m_avSyncLock);
  m_avSyncTsA[ta->tinyId] = ta->dwTimeStampA;
  m_avSyncTsB[ta->tinyId] = ta->dwTimeStampB;
}

void CDWKRoomLogic::SetAVSyncTime(int diffMs) {
  static constexpr int kBucketMs = 200;
  // Buckets are 200 ms wide: 450 goes to bucket 2, a negative value to bucket 0, and anything past
  // the end to the last bucket. No lock is taken here; SampleAVSync calls this with m_avSyncLock
  // held.
  const int bucket = std::min(std::max(diffMs, 0) / kBucketMs, IRoomQualityReport::kSyncBuckets - 1);
  ++m_avSyncBuckets[bucket];
  ++m_avSyncCount;
}

// Takes at most four member samples per heartbeat period; FillHelloRecord sets the index back to
// 0. For each member and reference pair, it compares the member's two timestamps with the
// references from the quality report.
void CDWKRoomLogic::SampleAVSync() {
  IRoomQualityReport& quality = CRoomLogicHooks::Quality();
  nskyz::av::CXPLockGuard g(m_avSyncLock);
  if (m_avSyncIndex >= 4) return;
  tagAVSyncReferences refs;
  quality.GetSyncReferences(refs);
  for (const auto& member : m_avSyncTsA) {
    if (m_avSyncIndex >= 4) break;
    const auto b = m_avSyncTsB.find(member.first);
    if (b != m_avSyncTsB.end()) {
      int32_t diffs[tagAVSyncReferences::kPairs] = {};
      for (int pair = 0; pair < tagAVSyncReferences::kPairs; ++pair) {
        const auto first = refs.first[pair].find(member.first);
        const auto second = refs.second[pair].find(member.first);
        // A pair lacking either reference is skipped, and its difference stays 0 in what
        // SetSyncDiff receives.
        if (first == refs.first[pair].end() || second == refs.second[pair].end()) continue;
        // The sum of how far A is past its reference and how far B is short of its own. With A =
        // 1000, first = 900, second = 2000 and B = 2300 it is 100 - 300 = -200.
        const int32_t d =
            static_cast<int32_t>((member.second - first->second) + (second->second - b->second));
        diffs[pair] = d;
        // INT32_MIN has no positive counterpart in 32 bits, so std::abs on it would overflow.
        const int32_t magnitude = d == INT32_MIN ? INT32_MAX : std::abs(d);
        int32_t& max = m_avSyncMax[m_avSyncIndex];
        // Sizes are compared but the signed value is kept, so the direction of the offset
        // survives.
        if (magnitude > (max == INT32_MIN ? INT32_MAX : std::abs(max))) max = d;
        SetAVSyncTime(magnitude);
        if (magnitude > kOverSyncMs) {
          // Tracks the longest run of samples over the limit for this pair. Magnitudes 400, 450,
          // 100, 500 give runs of 1, 2, 0, 1 and a maximum of 2.
          m_avSyncOverRunMax[pair] = std::max(m_avSyncOverRunMax[pair], ++m_avSyncOverRun[pair]);
        } else {
          m_avSyncOverRun[pair] = 0;
        }
      }
      CDWKInsideParam::GetInstance()->SetSyncDiff(member.first, diffs[0], diffs[1], diffs[2]);
    }
    // A member with no B timestamp uses up one of the four places as well.
    ++m_avSyncIndex;
  }
  quality.SetAVSyncInfo(m_avSyncBuckets, m_avSyncOverRunMax, m_avSyncCount);
}

// ---- timer 2

void CDWKRoomLogic::OutputAudioPkgLog() {
  std::string line;
  // exchange reads and clears in one step, so a packet counted meanwhile falls into the next
  // period instead of being lost.
  const uint32_t audio = m_sendAudPkgCnt.exchange(0);
  const uint32_t video = m_sendVidPkgCnt.exchange(0);
  const uint32_t subVideo = m_sendSubVidPkgCnt.exchange(0);
  if (audio != 0) AppendLog(line, " sendAudPkgCnt = %u", audio);
  if (video != 0) AppendLog(line, " sendVidPkgCnt = %u", video);
  if (subVideo != 0) AppendLog(line, " sendSubVidPkgCnt = %u", subVideo);
  // The delay and losses are the block's; the line is written only when some counter moved.
  std::string counters;
  {
    nskyz::av::CXPLockGuard g(m_pkgStatLock);
    for (tagAVPkgStatistics& s : m_pkgStatistics) {
      if (s.recvAudPkgCnt == 0 && s.recvVidPkgCnt == 0 && s.recvSubVidPkgCnt == 0) continue;
      AppendLog(counters, ". id = %s tinyId = %" PRIu64, s.id.c_str(), s.tinyId);
      if (s.recvAudPkgCnt != 0) AppendLog(counters, " recvAudPkgCnt = %u", s.recvAudPkgCnt);
      if (s.recvVidPkgCnt != 0) AppendLog(counters, " recvVidPkgCnt = %u", s.recvVidPkgCnt);
      if (s.recvSubVidPkgCnt != 0) AppendLog(counters, " recvSubVidPkgCnt = %u", s.recvSubVidPkgCnt);
      // Cleared under the same lock as the reads above, so each entry starts its next period from
      // 0.
      s.recvAudPkgCnt = s.recvVidPkgCnt = s.recvSubVidPkgCnt = 0;
    }
  }
  if (line.empty() && counters.empty()) return;
  uint32_t rtt = 0;
  uint32_t sendLoss = 0;
  uint32_t recvLoss = 0;
  {
    nskyz::av::CXPLockGuard g(m_reportLock);
    rtt = m_roomStatParam.RTT;
    sendLoss = m_roomStatParam.send.loss_rate;
    recvLoss = m_roomStatParam.recv.loss_rate;
  }
  AppendLog(line, " sendDelay = %u sendLoss = %u recvLoss = %u", rtt, sendLoss, recvLoss);
  line += counters;
  // line and counters are each limited on their own, so joined they can be longer than the limit
  // and are cut once more.
  if (line.size() > kPkgLogBytes) line.resize(kPkgLogBytes);
  KYZ_LOGE("AVDATA in 4 secs. %s.", line.c_str());
}

// ---- timer 1

void CDWKRoomLogic::OnHelloTimer() {
  // Without a sink the whole tick is skipped, including the statistics and the link watch.
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  if (!sink) return;
  const uint8_t selected = TakeSelfAudioSelected() ? 1 : 0;
  // The sink is told only when the selection changes, not on every heartbeat.
  if (selected != m_bLastSelfAudioSelected) {
    m_bLastSelfAudioSelected = selected;
    sink->OnSelfAudioBeSelected(this, selected);
  }

  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  const bool udtSend = processor && processor->IsUDTSend();
  const bool udtRecv = processor && processor->IsUDTRecv();
  IRoomQualityReport& quality = CRoomLogicHooks::Quality();
  CDWKInsideParam* board = CDWKInsideParam::GetInstance();

  tagUDTLossRate sendLoss;
  uint32_t lossBeforeArq = 0;
  uint32_t arqTotal = 0;
  uint32_t arqReal = 0;
  if (udtSend) {
    processor->CalcUDTSendLoss(sendLoss);
    uint32_t resent = 0;  // not carried by the heartbeat
    lossBeforeArq = board->GetLostRateBeforeArq(arqTotal, arqReal, resent);
    quality.SetSendValue(0, lossBeforeArq & 0xFFFF);
    quality.SetSendValue(1, sendLoss.dwLossRate);
    // The share in 1/10000: 90 of 100 gives 9000. The product is formed in 64 bits because it can
    // pass 32 bits, and a total of 0 gives 0 instead of a division by zero.
    quality.SetSendValue(2, arqTotal != 0 ? static_cast<uint32_t>(uint64_t{arqReal} * 10000 / arqTotal) : 0);
    quality.SetSendValue(3, board->GetUDTSendRTT());
    quality.SetSendValue(8, board->GetAvgSkipRate());
  } else {
    // Without the sender the packets sent stand in for the counts.
    sendLoss.dwTotal = sendLoss.dwAcked = m_pHelloInfo->GetSendPackets();
    arqTotal = arqReal = sendLoss.dwTotal;
  }
  tagUDTLossRate recvLoss;
  uint32_t downExpected = 0;
  uint32_t downReceived = 0;
  uint32_t downBytes = 0;
  uint32_t downFourth = 0;
  uint32_t chnLossAudio = 0;
  uint32_t chnLossVideo = 0;
  if (udtRecv) {
    processor->CalcUDTRecvLoss(recvLoss, true);
    {
      // Starts from the stored losses, because ReportRecvRecords leaves them alone when there are
      // no channels and they are written back below.
      nskyz::av::CXPLockGuard g(m_transportLock);
      chnLossAudio = m_stat.m_chnLossAudio;
      chnLossVideo = m_stat.m_chnLossVideo;
    }
    ReportRecvRecords(*processor, quality, chnLossAudio, chnLossVideo);
    processor->GetUDTRecvDownLossInfo(downExpected, downReceived, downBytes, downFourth);
  }
  {
    // The processor and board calls are finished by now, so the lock covers only the copying. A
    // direction that is off keeps its earlier loss values.
    nskyz::av::CXPLockGuard g(m_transportLock);
    m_stat.m_udtSendOn = udtSend ? 1 : 0;
    m_stat.m_udtRecvOn = udtRecv ? 1 : 0;
    if (udtSend) {
      m_stat.m_udtSendLoss = Cap16(sendLoss.dwLossRate);
      m_stat.m_udtSendLoss4 = Cap16(sendLoss.dwFlag);
      m_stat.m_sendLossRate = Cap16(lossBeforeArq);
    }
    if (udtRecv) {
      m_stat.m_udtRecvLoss = Cap16(recvLoss.dwLossRate);
      m_stat.m_udtRecvLoss4 = Cap16(recvLoss.dwFlag);
      m_stat.m_chnLossAudio = chnLossAudio;
      m_stat.m_chnLossVideo = chnLossVideo;
    }
  }
  if (!m_helloJob) return;
  tagHelloSend* raw = nullptr;
  if (!m_helloJob->CreateSendData(&raw) || raw == nullptr) return;
  nskyz::av::CScopePtr<tagHelloSend> send;
  send.Attach(raw);
  // The sink gets the record before the figures are filled in, so values it sets in the fields
  // written below do not last.
  sink->OnHelloBegin(this, send.Get());
  if (udtRecv) {
    send->dwExpectPackets = downExpected;
    send->dwRecvPackets = downReceived;
    send->dwRecvBytes = downBytes;
  }
  FillHelloRecord(send.Get(), udtRecv, sendLoss, recvLoss, lossBeforeArq, arqTotal, arqReal, downFourth);
  // The completion, Hello_OnCallback, works out the round trip and rates from the times and counts
  // in a heartbeat record, so they must be filled in before this call.
  m_helloJob->Hello(send.Get(), m_pHelloCallback.get());
  SaveParas(send.Get());
  WatchLink();
}

void CDWKRoomLogic::FillHelloRecord(tagHelloSend* send, bool udtRecv, const tagUDTLossRate& sendLoss,
                                    const tagUDTLossRate& recvLoss, uint32_t lossBeforeArq, uint32_t arqTotal,
                                    uint32_t arqReal, uint32_t downFourth) {
  CHelloInfo& info = *m_pHelloInfo;
  send->dwTimeBegin = info.GetPeriodStartTime();
  send->dwUTimeBegin = info.GetPeriodStartTick();
  // An end time already set by the job or the sink is kept.
  if (send->dwTimeEnd == 0) send->dwTimeEnd = static_cast<uint32_t>(xp_time());
  // Only the low 32 bits of the millisecond clock are kept; Hello_OnCallback subtracts this from
  // the clock in the same width to get the round trip.
  send->dwUTimeEnd = static_cast<uint32_t>(m_pRoomInfo->NowMs());
  // A start that is missing or not before the end is rebuilt from the ticks: end 1000 with ticks
  // 5000 to 7000 gives 998.
  if (send->dwTimeBegin == 0 || send->dwTimeBegin >= send->dwTimeEnd)
    send->dwTimeBegin = send->dwTimeEnd - (send->dwUTimeEnd - send->dwUTimeBegin) / 1000;
  if (!udtRecv) {
    send->dwExpectPackets = info.CalcPacketExpectRecv();
    send->dwRecvPackets = info.GetRecvPackets();
    send->dwRecvBytes = info.GetRecvBytes();
    send->wJitter = Cap16(info.GapStat().GetValueAvg(100));
  }
  uint16_t sendLossRate = 0;
  {
    // The round trip here is the stored one from an earlier completion, as this heartbeat has not
    // been sent yet.
    nskyz::av::CXPLockGuard g(m_transportLock);
    send->dwRTT = m_stat.m_rtt;
    sendLossRate = m_stat.m_sendLossRate;
  }
  send->dwSendLoss[0] = sendLoss.dwLossRate;
  send->dwSendLoss[1] = sendLoss.dwTotal;
  send->dwSendLoss[2] = sendLoss.dwAcked;
  send->dwRecvLoss[0] = recvLoss.dwLossRate;
  send->dwRecvLoss[1] = recvLoss.dwTotal;
  send->dwRecvLoss[2] = recvLoss.dwAcked;
  // Transport figures in the video report's slots: only the three coded ones reach the server.
  tagVideoReportState& video = send->videoReportState;
  video.uint32_up_lost = lossBeforeArq & 0xFFFF;
  video.uint32_send_total_pkg = arqTotal;
  video.uint32_send_real_pkg = arqReal;
  video.dwValues11To14[0] = info.AudioSizeStat().GetValueRate(8) / 1000;
  video.dwValues11To14[1] = sendLossRate;
  video.dwValues11To14[2] = downFourth;

  {
    nskyz::av::CXPLockGuard g(m_avSyncLock);
    // Picks the signed sample with the largest magnitude; llabs works in 64 bits, so INT32_MIN is
    // handled. With no samples this is slot 0, which the previous fill set to 0.
    int32_t best = m_avSyncMax[0];
    for (uint32_t i = 1; i < m_avSyncIndex && i < 4; ++i) {
      if (std::llabs(m_avSyncMax[i]) > std::llabs(best)) best = m_avSyncMax[i];
    }
    send->nAVSyncMax = best;
    // Starts the next period: with the index at 0 SampleAVSync can take four samples again, and
    // with the timestamps cleared it needs new ones from SetSpecialInfo.
    std::fill(std::begin(m_avSyncMax), std::end(m_avSyncMax), 0);
    m_avSyncIndex = 0;
    m_avSyncTsA.clear();
    m_avSyncTsB.clear();
  }
  CRoomLogicHooks::Quality().ClearSyncReferences();

  uint32_t unsent = 0;
  uint32_t cwnd = 0;
  if (m_bUdtSendEnabled.load() != 0) {
    CDWKInsideParam* board = CDWKInsideParam::GetInstance();
    uint32_t totalKbps = 0;
    uint32_t totalPps = 0;
    uint32_t kbps = 0;
    uint32_t pps = 0;
    board->GetTotalSendSpeed(totalKbps, totalPps);
    board->GetSendSpeed(kbps, pps);
    unsent = board->GetUnsendDataInTick();
    cwnd = board->GetUDTSendCwnd();
    {
      nskyz::av::CXPLockGuard g(m_transportLock);
      m_stat.m_totalSendKbps = totalKbps;
      m_stat.m_totalSendPktRate = totalPps;
      m_stat.m_sendKbps = kbps;
      m_stat.m_sendPktRate = pps;
      m_stat.m_udtUnsentData = unsent;
      m_stat.m_udtCwnd = cwnd;
    }
    IRoomQualityReport& quality = CRoomLogicHooks::Quality();
    quality.SetSendValue(4, unsent);
    quality.SetSendValue(5, cwnd);
    quality.SetSendValue(6, totalKbps);
    // The totals are per second and a heartbeat covers 2 s, hence the factor. For bytes, 300
    // kbit/s gives 300 * 2000 / 8 = 75000.
    send->dwSendPackets = totalPps * 2;
    send->dwSendBytes = static_cast<uint32_t>(uint64_t{totalKbps} * 2000 / 8);
  } else {
    send->dwSendPackets = info.GetSendPackets();
    send->dwSendBytes = info.GetSendBytes();
    // This guard ends with the else block, before the same lock is taken again further down.
    nskyz::av::CXPLockGuard g(m_transportLock);
    m_stat.m_udtUnsentData = 0;
    m_stat.m_udtCwnd = 0;
  }
  video.dwValues11To14[3] = unsent;
  video.dwValues1To7[0] = cwnd;

  nskyz::av::CXPLockGuard g(m_transportLock);
  // With nothing expected, the previous loss rate stays instead of being reset to 0.
  if (send->dwExpectPackets != 0)
    m_stat.m_recvLossRate = LossRate(send->dwRecvPackets, send->dwExpectPackets);
  m_stat.m_recvJitter = send->wJitter;
}

// Runs once per heartbeat sent. Normally it looks for stalled decoding; once a stall is found it
// switches to reconnect mode, where it counts down, repeats OnConnectBreakup at intervals and
// finally reports a kick-out.
void CDWKRoomLogic::WatchLink() {
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  if (!sink) return;
  if (m_bReconnectMode) {
    --m_reconnectCountdown;
    // Only multiples of kReconnectEvery act. Zero is such a multiple, so the end of the countdown
    // is always noticed.
    if (m_reconnectCountdown % kReconnectEvery != 0) return;
    m_pRoomInfo->ClearDecodeStall();
    if (m_reconnectCountdown == 0) {
      KYZ_LOGE("Room Redirect OnConnectBreakup No Try More Reconnect Times = %u", m_reconnectCountdown);
      m_bReconnectMode = false;
      sink->OnServerKickOut(this, 0);
    } else {
      KYZ_LOGE("Room Redirect And Try More 15 Seconds Reconnect Times = %u", m_reconnectCountdown);
      sink->OnConnectBreakup(this);
    }
    return;
  }
  const uint64_t last = m_pRoomInfo->GetLastDecodeTick();
  const uint64_t now = m_pRoomInfo->NowMs();
  // A tick of 0 gives no time to measure from, and now < last is tested first because the unsigned
  // difference would otherwise come out huge. An explicit stall flag overrides both.
  if (!m_pRoomInfo->IsDecodeStalled() && (last == 0 || now < last || now - last < kDecodeStallMs)) return;
  // Countdown and mode are set before the sink is told, so the first notice goes out at once and
  // later ones follow the countdown.
  m_reconnectCountdown = kReconnectCountdown;
  m_pRoomInfo->ClearDecodeStall();
  KYZ_LOGE("Room Redirect And Try More 15 Seconds Reconnect Times = %u", m_reconnectCountdown);
  m_bReconnectMode = true;
  sink->OnConnectBreakup(this);
}

// ---- the heartbeat's completion, on the network task

void CDWKRoomLogic::Hello_OnCallback(EDWKCALLBACK_RESULT result, tagHelloSend* send, tagHelloReply* reply) {
  // Handles timeouts as well as answers: reply can be null throughout, and most of the statistics
  // are updated regardless.
  UpdateReportContent();
  {
    nskyz::av::CXPLockGuard g(m_histogramLock);
    if (reply != nullptr) {
      // The reply's single upstream loss figure feeds the audio, video and total histograms alike;
      // the receive side below has separate audio and video figures.
      m_audioSendLoss.Add(reply->wUpLoss);
      m_totalSendLoss.Add(reply->wUpLoss);
      m_videoSendLoss.Add(reply->wUpLoss);
    }
    const uint32_t audioLost = m_audioLostStat.GetValueAvg(1);
    const uint32_t videoLost = m_videoLostStat.GetValueAvg(1);
    m_audioRecvLoss.Add(audioLost);
    m_videoRecvLoss.Add(videoLost);
    m_totalRecvLoss.Add(audioLost + videoLost);
  }
  uint32_t rtt = 0;
  {
    nskyz::av::CXPLockGuard g(m_transportLock);
    rtt = m_stat.m_rtt;
    if (send != nullptr) {
      // Unsigned 32-bit subtraction stays right when the clock's low half wraps: sent at
      // 4294967290 and completed at 10 gives 16 ms.
      const uint32_t measured = static_cast<uint32_t>(m_pRoomInfo->NowMs()) - send->dwUTimeEnd;
      // The time until a timeout is no round trip, so the previous value is kept.
      if (result == EDWKCALLBACK_TIMEOUT) {
        KYZ_LOGE("RTT  HelloTimeOut NoReply  Use  PreRtt:%u  to overwirte dwRTT:%u ", rtt, measured);
      } else {
        rtt = measured;
      }
      const uint32_t dt = send->dwUTimeEnd - send->dwUTimeBegin;
      // A period of 0 ms has no rate.
      if (dt != 0) {
        // With UDT sending enabled, FillHelloRecord has already stored the send rates from the
        // board, and these must not replace them.
        if (m_bUdtSendEnabled.load() == 0) {
          m_stat.m_sendKbps = CeilRate(send->dwSendBytes, 8, dt);
          m_stat.m_sendPktRate = CeilRate(send->dwSendPackets, 1000, dt);
        }
        m_stat.m_recvKbps = CeilRate(send->dwRecvBytes, 8, dt);
        m_stat.m_recvPktRate = CeilRate(send->dwRecvPackets, 1000, dt);
      }
      m_stat.m_rtt = rtt;
      m_stat.m_exeCpuRate = send->wExeCpuRate;
      m_stat.m_sysCpuRate = send->wSysCpuRate;
    } else {
      KYZ_ASSERT_FAILED();
    }
  }
  // Large round trips are left out of the statistic. After a timeout the previous value is added
  // again, as rtt still holds it.
  if (send != nullptr && rtt < kRttSampleLimitMs) m_rttStat.AddSample(rtt);
  AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
  if (reply != nullptr) {
    if (m_bUdtSendEnabled.load() == 0) {
      nskyz::av::CXPLockGuard g(m_transportLock);
      // The server's loss figure is used only without UDT sending; with it, OnHelloTimer sets
      // m_sendLossRate from the board.
      m_stat.m_sendLossRate = reply->wUpLoss;
      m_stat.m_sendLossRate2 = reply->wUpLoss2;
    }
    if (processor) processor->SetRTT(rtt);
  }
  uint32_t loss = 0;
  {
    nskyz::av::CXPLockGuard g(m_transportLock);
    loss = m_stat.m_sendLossRate;
    // A successful heartbeat over UDT reports the transport's own send loss to the sink in place
    // of the general rate.
    if (result == EDWKCALLBACK_SUCCESS && processor && processor->IsUDTSend()) loss = m_stat.m_udtSendLoss;
  }
  if (result == EDWKCALLBACK_SUCCESS && reply != nullptr && reply->bufSignature.len != 0) {
    // The binary commands frame the signature with one length byte: a longer one is not taken.
    if (reply->bufSignature.len > kMaxSignatureBytes) {
      KYZ_LOGE("hello reply signature of %u bytes refused", reply->bufSignature.len);
    } else {
      m_pRoomInfo->SetSignature(reply->bufSignature.data, reply->bufSignature.len);
    }
  }
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  // Called with no lock held here, so the sink can call back into the room logic without meeting
  // m_transportLock.
  if (sink) sink->OnHelloEnd(this, rtt, loss);
  if (reply != nullptr) {
    const int32_t code = static_cast<int32_t>(reply->dwResult);
    // These codes end the heartbeat's handling: OnServerRefused takes over, and the user counts
    // and room type from this reply are not applied.
    if (code == EDWKCSRET_REFUSED_12 || code == EDWKCSRET_USER_DELETED || code == EDWKCSRET_ROOM_DELETED ||
        code == EDWKCSRET_REFUSED_8) {
      OnServerRefused(reply->wSubCmd, static_cast<EDWKCSRET_CODE>(code));
      return;
    }
  }
  AfterHelloReply(reply);
}

// Moves the save from the thread of the heartbeat's completion to the room logic's own task, in
// the same way as AsynStartHello.
void CDWKRoomLogic::AsynSaveRoomNodeReport() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  if (task != nullptr && !task->IsCurrentThread()) {
    nskyz::av::CXPTaskBase::PushTask(
        task, MakeAsynCall<tag_ac_CDWKRoomLogicAsynSaveRoomNodeReport>(this, "AsynSaveRoomNodeReport"));
    return;
  }
  CRoomLogicHooks::Quality().SaveRoomNodeReport();
}

void CDWKRoomLogic::AfterHelloReply(tagHelloReply* reply) {
  uint32_t clientIp = 0;
  uint16_t clientPort = 0;
  nskyz::av::multi::room::NetworkImpl::GetClientConnInfo(clientIp, clientPort);
  {
    nskyz::av::CXPLockGuard g(m_transportLock);
    m_stat.m_clientIp = clientIp;
    m_stat.m_bAccType1 = GetAccType() == 1 ? 1 : 0;
  }
  AsynSaveRoomNodeReport();
  ICoreSession* raw = nullptr;
  // Without a session the connection details and the report save above are still done; only the
  // user counts, the room type and the sink notices are skipped.
  if (!GetSession(&raw)) return;
  AVScopePtr<ICoreSession> session;
  session.Attach(raw);
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  const int oldType = session->GetRoomType();
  if (reply != nullptr) {
    // Each setter stores its count: all three run.
    bool changed = session->SetallUserNum(reply->dwAllUsers);
    changed = session->SetaccUserNum(reply->dwAccUsers) || changed;
    changed = session->SetproxyUserNum(reply->dwProxyUsers) || changed;
    // The sink hears of user counts only if at least one of the three setters reported a change.
    if (changed && sink)
      sink->OnRoomUserUpdate(this, reply->dwAllUsers, reply->dwAccUsers, reply->dwProxyUsers);
  }
  if (sink) sink->OnAudioStreamsNumUpdate(this);
  // Without a reply the type counts as unchanged. The new type is only announced to the sink here,
  // not stored in the session.
  const int newType = reply != nullptr ? static_cast<int>(reply->dwRoomType) : oldType;
  if (reply != nullptr && newType != oldType && sink) sink->OnRoomTypeChanged(this, oldType, newType);
  KYZ_LOGE_ROUTINE("HelloEnd roomType old=%d, new=%d", oldType, newType);
}
