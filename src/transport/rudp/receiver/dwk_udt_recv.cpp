/*
 * Starts and stops a packet receiver, takes packets in from the network and files them per user
 * and subtype. UDTReceiveNetData builds a record and queues it under m_lockRecv; once per pass,
 * Deliver swaps that queue out and OnDataHandle checks, counts and stores each packet without
 * holding the lock. Control calls do not touch the buffers: they write atomic values or leave
 * flags and requests under m_lockParam, which the next Deliver picks up. Start must come before
 * intake, since packets are refused while m_bStop is set, and Stop ends the passes, empties the
 * buffers and frees the speed samplers.
 */
#include "transport/rudp/receiver/dwk_udt_recv.h"

#include <algorithm>
#include <cinttypes>
#include <iterator>
#include <utility>

#include "transport/rudp/receiver/dwk_udt_recv_internal.h"
#include "transport/rudp/runtime/udt_inside_param.h"

using namespace udt_recv;

// Registers the object with the shared parameter board but starts nothing: m_bStop is 1 at first,
// so intake refuses packets until Start or StartManual.
CDWKUdtRecv::CDWKUdtRecv(IUDTRecvEventCallBack* cb) : m_pCallBack(cb) {
  CUDTInsideParam::GetInstance()->SetUDTRecv(this);
}

// Stop comes first because it still needs the board to withdraw the samplers; it returns at once
// if the receiver is already stopped.
CDWKUdtRecv::~CDWKUdtRecv() {
  Stop();
  CUDTInsideParam::GetInstance()->SetUDTRecv(nullptr);
  m_pCallBack = nullptr;
}

// Shared body of Start and StartManual. On a running receiver it returns true and changes nothing,
// so StartManual does not take over from a running thread, nor Start from manual passes.
bool CDWKUdtRecv::StartCommon(bool withThread) {
  if (!m_bStop) return true;
  // Must be cleared before the thread starts: Run loops on this flag and would otherwise leave at
  // once.
  m_bStop = 0;
  m_bManual = !withThread;
  uint32_t now = VGetTickCount();
  m_dwStartTick = now;
  m_dwLastCalcLossTick = now;
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  {
    // Intake may already be adding samples, as m_bStop is 0 by now, so the pointers are set under
    // the lock that CalcDownPacketLoss reads them with. The board gets the raw pointers, which is
    // why Stop withdraws them before deleting.
    VAutoLock guard(m_lockDown);
    if (!m_pSpeedAll) {
      m_pSpeedAll = new CDWKSpeed(10);
      board->SetSpeed(m_pSpeedAll, emSpeedTotalRecv);
    }
    if (!m_pSpeedAudio) {
      m_pSpeedAudio = new CDWKSpeed(10);
      board->SetSpeed(m_pSpeedAudio, emSpeedTotalAudioRecv);
    }
    if (!m_pSpeedVideo) {
      m_pSpeedVideo = new CDWKSpeed(10);
      board->SetSpeed(m_pSpeedVideo, emSpeedTotalVideoRecv);
    }
  }
  if (withThread && !StartThread()) {
    // No thread: stay stopped rather than accept packets nobody will take.
    m_bStop = 1;
    RLOG(UDT_LOG_ERROR, "CDWKUdtRecv:: thread start failed");
    return false;
  }
  RLOG(UDT_LOG_ERROR, "CDWKUdtRecv:: thread start... ver %d, platform %d", kUDTRecvVersion, kUDTRecvPlatform);
  return true;
}

bool CDWKUdtRecv::Start() { return StartCommon(true); }

bool CDWKUdtRecv::StartManual() { return StartCommon(false); }

// Ends either kind of run; a second call returns at once. The order matters: refuse intake, end
// the passes, withdraw the samplers from the board, then delete them.
void CDWKUdtRecv::Stop() {
  if (m_bStop) return;
  m_bStop = 1;
  if (m_bManual) {
    // The caller drove the passes: end the way the thread ends.
    PrintStatInfo();
    Clear();
    RLOG(UDT_LOG_ERROR, "CDWKUdtRecv:: run stop...");
  } else {
    // Gives Run time to see the flag and do its final PrintStatInfo and Clear before StopThread. A
    // pass sleeps 10 ms, so 200 ms normally covers the one in progress.
    VSleep(kUDTRecvStopWaitMs);
    StopThread();
  }
  CUDTInsideParam* board = CUDTInsideParam::GetInstance();
  board->SetSpeed(nullptr, emSpeedTotalRecv);
  board->SetSpeed(nullptr, emSpeedTotalAudioRecv);
  board->SetSpeed(nullptr, emSpeedTotalVideoRecv);
  // An intake that passed its stop check before m_bStop was set may still be counting.
  CDWKSpeed *all, *audio, *video;
  {
    VAutoLock guard(m_lockDown);
    all = m_pSpeedAll;
    audio = m_pSpeedAudio;
    video = m_pSpeedVideo;
    // Once the members are null, CalcDownPacketLoss skips sampling, so the objects can be deleted
    // after the lock is released.
    m_pSpeedAll = m_pSpeedAudio = m_pSpeedVideo = nullptr;
  }
  delete all;
  delete audio;
  delete video;
  m_dwLastLossCheckTick = 0;
  m_dwTotalPkg = m_dwRealPkg = m_dwLossTimes = 0;
  // Resend requests are switched on again here, so a disable through UDTEnableReGetPkg does not
  // outlast a Stop. The values from UDTSetRecvParams are left as they are for the next Start.
  m_bEnableReGetPkg = 1;
  RLOG(UDT_LOG_ERROR, "CDWKUdtRecv:: thread stop... ver %d, platform %d", kUDTRecvVersion, kUDTRecvPlatform);
}

// The final statistics and Clear run here, after the last pass, because this thread owns the
// buffers.
void CDWKUdtRecv::Run() {
  Thread_SetName("UDTRecv");
  while (!m_bStop) {
    RunOnePass();
    VSleep(kUDTRecvPassSleepUs / 1000);
  }
  PrintStatInfo();
  Clear();
  RLOG(UDT_LOG_ERROR, "CDWKUdtRecv:: run stop...");
}

// Deliver goes first so that packets queued since the last pass are in the buffers before output
// and the resend scan run. UpdateSnapshot goes last so that other threads read the state as this
// pass left it.
void CDWKUdtRecv::RunOnePass() {
  Deliver();
  HandleSyncDiff();
  OutPacket();
  CheckTimeOutNew();
  CalcStatInfo();
  UpdateSnapshot();
}

// The lock is needed for the queue and the ring table, which intake shares; the other tables
// belong to the receiver's thread. The counters must return to zero together with the tables, or
// the ceilings in UDTReceiveNetData and FilePacket would refuse packets on account of data that is
// gone.
void CDWKUdtRecv::Clear() {
  VAutoLock guard(m_lockRecv);
  m_listRecvPkt.clear();
  m_pendingBytes = 0;
  m_mapUinInPkt.clear();
  m_heldPkts = 0;
  m_heldBytes = 0;
  m_seqRecords = 0;
  m_mapPkgRing.clear();
  m_mapUinDataInfo.clear();
  m_dwUinNum = 0;
  m_LogPrintFlag = 1;
  RLOG(UDT_LOG_ERROR, "CDWKUdtRecv:: Clear.");
}

// Zero has a different meaning from field to field: some keep the old value (FirstReGetTime,
// RequestInterval, CalcTimer, MinDelay), some select a default, often depending on kModeSmall, and
// some are stored as given (PushGopN, MaxResendCnt). Check the field's own line before passing
// zero.
void CDWKUdtRecv::UDTSetRecvParams(const tagUDTRecvParams& p) {
  uint32_t oldMode = m_dwMode;
  uint32_t oldFirstReGet = m_dwFirstReGetTime, oldInterval = m_dwUdtlossDataRequestInterval;
  uint32_t oldMax = m_dwTimelineDeltaMax, oldDelta = m_dwTimelineDelta, oldCalc = m_dwCalcTimer;
  uint32_t oldOut = m_dwOutDelay, oldMin = m_dwMinDelay, oldGop = m_dwPushGopN;
  // A maximum below the delta sent with it is ignored and the old maximum stays.
  if (p.TimelineDeltaMax >= p.TimelineDelta) m_dwTimelineDeltaMax = p.TimelineDeltaMax;
  // Non-zero values are raised to a floor: 50 becomes 200 here, and a request interval of 50
  // becomes 100 on the next line.
  if (p.FirstReGetTime) m_dwFirstReGetTime = Max32(p.FirstReGetTime, 200);
  if (p.RequestInterval) m_dwUdtlossDataRequestInterval = Max32(p.RequestInterval, 100);
  if (p.CalcTimer) m_dwCalcTimer = p.CalcTimer;
  // Compares with the maximum now in force, which may be the old one. With 6000 in force, a call
  // with maximum 500 and delta 1000 keeps 6000 and still accepts the delta of 1000.
  if (m_dwTimelineDeltaMax >= p.TimelineDelta) {
    VAutoLock guard(m_lockParam);
    if (m_dwTimelineDelta != p.TimelineDelta) {
      m_dwTimelineDelta = p.TimelineDelta;
      // The low byte of m_dwParamChange announces a new TimelineDelta and bits 16 to 23 a new
      // Mode; Deliver and UdtModeProcessNew each clear their own part. Flag and value change under
      // one lock, so the receiver's thread does not take the flag and miss the value.
      m_dwParamChange |= 1u;
    }
  }
  m_dwOutDelay = p.OutDelay ? p.OutDelay : ((oldMode & kModeSmall) ? 100u : 500u);
  if (p.MinDelay) m_dwMinDelay = p.MinDelay;
  if (m_dwMode != p.Mode) {
    VAutoLock guard(m_lockParam);
    m_dwMode = p.Mode;
    m_dwParamChange |= 1u << 16;
  }
  m_dwPushGopN = p.PushGopN;
  m_dwMaxResendCnt = p.MaxResendCnt;
  m_dwResendScanTime = p.ResendScanTime;
  m_dwResendTimeDelta = p.ResendTimeDelta;
  m_dwMinLossOfResend = p.m_dwMinLossOfResend;
  if (p.FirstReqLimitCnt == 0xFFFF) {
    m_dwFirstReqLimit = 0;
    m_dwCntOfCtrlReqTimeDelta = 2;
  } else {
    // Two values packed in one word: 0x0305 gives a first-request limit of 3 and a count of 5.
    // 0xFFFF is reserved for the defaults above.
    m_dwFirstReqLimit = p.FirstReqLimitCnt >> 8;
    m_dwCntOfCtrlReqTimeDelta = p.FirstReqLimitCnt & 0xFF;
  }
  bool small = (p.Mode & kModeSmall) != 0;
  if (p.CalcTimelineChangeRange == 0) {
    m_dwCalcTimelineChangeRange = small ? 20 : 500;
    m_dwDownChangeRange = small ? 20 : 25;
  } else {
    // An explicit range leaves m_dwDownChangeRange at its previous value; that one is set only
    // together with the default range.
    m_dwCalcTimelineChangeRange = p.CalcTimelineChangeRange;
  }
  m_dwCalcTimelineChangValue = p.CalcTimelineChangValue ? p.CalcTimelineChangValue : 1;
  m_dwBufExtBigDelta = p.BufExtBigDelta ? p.BufExtBigDelta : (small ? 500 : 3000);
  m_dwBufExtSmallDelta = p.BufExtSmallDelta ? p.BufExtSmallDelta : (small ? 10 : 500);
  m_dwBufJitterFactor = p.BufJitterFactor ? p.BufJitterFactor : 12;
  if (p.BufExWaitFactor == 0xFFFFFFFF) {
    m_dwBufExWaitLossFactor = small ? 300 : 2000;
    m_dwBufExWaitScaleFactor = small ? 100 : 1000;
  } else {
    uint32_t loss = p.BufExWaitFactor >> 16;
    // The upper half is the loss factor, where zero means 100; the lower half is the scale factor,
    // where zero stays zero. For example 0x00C80032 gives 200 and 50.
    m_dwBufExWaitLossFactor = loss ? loss : 100;
    m_dwBufExWaitScaleFactor = p.BufExWaitFactor & 0xFFFF;
  }
  if (p.BufFastSlowFactor == 0xFFFF) {
    m_dwBufFastFactor = 12;
    m_dwBufSlowFactor = 8;
  } else {
    // High part fast, low byte slow: 0x0C08 gives 12 and 8, the same as the 0xFFFF default.
    m_dwBufFastFactor = p.BufFastSlowFactor >> 8;
    m_dwBufSlowFactor = p.BufFastSlowFactor & 0xFF;
  }
  m_dwResetTimelineValue = p.ResetTimelineValue ? p.ResetTimelineValue : (small ? 300 : 1000);
  // kModeSpeed overrides whatever NormalDelay the caller passed.
  m_dwNormalDelay = (p.Mode & kModeSpeed) ? 0u : p.NormalDelay;
  RLOG(UDT_LOG_INFO,
       "UDTRSetRecvParams FirstReGetTime %u %u RequestInterval %u %u TimelineDeltaMax %u %u TimelineDelta %u "
       "%u "
       "RTT %d CalcTimer %u %u OutDelay %u %u MinDelay %u %u Mode %u %u PushGopN %u %u NormalDelay %u"
       "MaxResendCnt %d ResendScanTime %d ResendTimeDelta %d m_dwMinLossOfResend %d",
       oldFirstReGet, p.FirstReGetTime, oldInterval, p.RequestInterval, oldMax, p.TimelineDeltaMax, oldDelta,
       p.TimelineDelta, static_cast<int>(m_dwRTT.load()), oldCalc, p.CalcTimer, oldOut, p.OutDelay, oldMin,
       p.MinDelay, oldMode, p.Mode, oldGop, p.PushGopN, m_dwNormalDelay.load(),
       static_cast<int>(m_dwMaxResendCnt.load()), static_cast<int>(m_dwResendScanTime.load()),
       static_cast<int>(m_dwResendTimeDelta.load()), static_cast<int>(m_dwMinLossOfResend.load()));
  RLOG(UDT_LOG_INFO,
       "UDTRSetRecvParams 2 FirstReqLimit %d CntOfCtrlReqTimeDelta %d CalcTimelineChangeRange %d "
       "CalcTimelineChangValue %d BufExtBigDelta %d BufExtSmallDelta %d BufJitterFactor %d BufExWaitFactor "
       "%d %d "
       "BufFastFactor %d BufSlowFactor %d ResetTimelineValue %d",
       static_cast<int>(m_dwFirstReqLimit.load()), static_cast<int>(m_dwCntOfCtrlReqTimeDelta.load()),
       static_cast<int>(m_dwCalcTimelineChangeRange.load()),
       static_cast<int>(m_dwCalcTimelineChangValue.load()), static_cast<int>(m_dwBufExtBigDelta.load()),
       static_cast<int>(m_dwBufExtSmallDelta.load()), static_cast<int>(m_dwBufJitterFactor.load()),
       static_cast<int>(m_dwBufExWaitLossFactor.load()), static_cast<int>(m_dwBufExWaitScaleFactor.load()),
       static_cast<int>(m_dwBufFastFactor.load()), static_cast<int>(m_dwBufSlowFactor.load()),
       static_cast<int>(m_dwResetTimelineValue.load()));
}

// Derives the resend request interval from the round trip plus a margin. Outside kModeSmall,
// starting from 200, an RTT of 300 raises it to 350, and a later RTT of 100 brings it back to the
// floor of 200.
void CDWKUdtRecv::UDTSetRecvRTT(uint32_t rtt) {
  m_dwRTT = rtt;
  uint32_t t = rtt + 50;
  bool small = (m_dwMode & kModeSmall) != 0;
  if (t > m_dwUdtlossDataRequestInterval) {
    m_dwUdtlossDataRequestInterval = t;
  } else {
    m_dwUdtlossDataRequestInterval = small ? rtt + 25 : Max32(t, 200);
  }
  if (small) {
    m_dwAddDelay = 0;
  } else {
    // Outside kModeSmall the extra delay only grows here: after an RTT of 300, one of 80 leaves it
    // at 300. Each new RTT is capped at m_dwTimelineDeltaMax before the comparison.
    m_dwAddDelay = Max32(m_dwAddDelay, Min32(rtt, m_dwTimelineDeltaMax));
  }
  RLOG(UDT_LOG_INFO, "SetRecvRTT dwRTT:%u m_dwUdtlossDataRequestInterval:%u m_dwAddDelay %u", rtt,
       m_dwUdtlossDataRequestInterval.load(), m_dwAddDelay.load());
}

// State 0 counts as not yet set: ForceStartState replaces it with kUDTRecvRoomStateIn when a
// buffer has waited too long.
void CDWKUdtRecv::SetRoomState(uint32_t state) {
  m_dwRoomLogicState = state;
  RLOG(UDT_LOG_INFO, "UDTR SetRoomState %d", static_cast<int>(state));
}

void CDWKUdtRecv::UDTEnableReGetPkg(uint8_t enable) {
  if (m_bEnableReGetPkg != enable) m_bEnableReGetPkg = enable;
  RLOG(UDT_LOG_INFO, "UDTR EnableReGetPkg bEnable[%d]", enable);
}

// ---- Intake, on the owner's network thread ----

uint32_t CDWKUdtRecv::UDTReceiveNetData(uint32_t senderSeq, uint64_t uin, uint32_t downSeq, uint16_t stamp16,
                                        uint8_t subType, IUDTRawData* data, uint32_t len) {
  // The result is 1 on each path, refused packets included, so the caller cannot learn of a drop
  // from it.
  if (m_bStop) return 1;
  uint32_t widened;
  tagPkgRingParam ring;
  {
    // The lock is dropped before the head parser and CalcDownPacketLoss run, so the callback is
    // not made under it and m_lockDown is not nested inside it.
    VAutoLock guard(m_lockRecv);
    // The ring is only traced; past the ceiling a new stream widens from a zeroed local entry.
    tagPkgRingParam spare;
    auto rit = m_mapPkgRing.find(tagInPktKey{uin, subType});
    if (rit == m_mapPkgRing.end() && m_mapPkgRing.size() < kUDTRecvBufMax)
      rit = m_mapPkgRing.emplace(tagInPktKey{uin, subType}, tagPkgRingParam{}).first;
    tagPkgRingParam& r = rit != m_mapPkgRing.end() ? rit->second : spare;
    if (!r.bWrapPending) {
      // A small stamp right after a large one is a 16-bit wrap: last 65000, now 100 moves the base
      // from 0 to 65536 and gives 65636. The pending flag stops a second count while stamps from
      // both sides of the wrap are mixed; a stamp between 10001 and 49999 clears it.
      if (stamp16 < 10000 && r.wLastStamp >= 50001) {
        r.bWrapPending = 1;
        r.dwBase += 0x10000;
      }
    } else if (stamp16 >= 10001 && stamp16 <= 49999) {
      r.bWrapPending = 0;
    }
    // A late stamp from before the wrap is still widened with the old base: with base 65536 and
    // the flag set, 65010 stays 65010 instead of becoming 130546.
    widened = (r.bWrapPending && stamp16 >= 50001) ? r.dwBase - 0x10000 + stamp16 : r.dwBase + stamp16;
    r.wLastStamp = stamp16;
    ring = r;
  }
  tagUdtPacketHeadInfo head{};
  // The head starts zeroed, so without data or callback the timestamp, frame and group fields of
  // the record are all zero.
  if (data && m_pCallBack) m_pCallBack->UdtParsePacketHeadInfo(data, head);
  if (data) CalcDownPacketLoss(downSeq, head.bySubType, len);

  tagDataPacket p;
  p.dwSenerSeq = senderSeq;
  p.dwTimeStamp = p.dwOutTS = head.METS;
  p.llAccount = uin;
  p.dwSeq = downSeq;
  p.pData = data;
  // The record holds its own reference on the datagram. Its destructor releases it, so the
  // refusals below need no clean-up.
  if (data) data->AddRef();
  p.dwRecvTick = VGetTickCount();
  p.bySubType = subType;
  p.byFT = head.FT;
  p.byPkgIdx = head.PkgIdx;
  p.byTotalPkgCnt = head.TotalPkgCnt;
  p.byFecN = head.fecN;
  p.byFrmIdx = head.FrmIdx;
  p.byGopIdx = head.GopIdx;
  RLOG(UDT_LOG_VERBOSE,
       "ReceiveNetData: SubType %1d %1d seq %5d %5d FT %1d PkgIdx %2d TotalPkgCnt %2d fecN %2d FrmIdx %2d "
       "GopIdx "
       "%2d dataTS %u %5u METS %5u tsBase %u tsSwitch %1d Uin %" PRIu64,
       subType, head.bySubType, senderSeq, downSeq, head.FT, head.PkgIdx, head.TotalPkgCnt, head.fecN,
       head.FrmIdx, head.GopIdx, widened, stamp16, head.METS, ring.dwBase, ring.bWrapPending, uin);
  VAutoLock guard(m_lockRecv);
  // A Stop may have come in since the check above: the thread's final Clear has then run or is
  // about to, and a packet queued now would surface in the next run.
  if (m_bStop) return 1;
  const uint64_t bytes = PacketBytes(p);
  // The newest packet is the one refused, on either the count or the byte ceiling. By now it has
  // already been counted in the down-link statistics and has advanced the stamp ring.
  if (m_listRecvPkt.size() >= kUDTRecvPendingMax || m_pendingBytes + bytes > kUDTRecvPendingBytesMax) {
    if (m_intakeDropLog.Due())
      RLOG(UDT_LOG_ERROR,
           "ReceiveNetData: queue full (%zu packets, %" PRIu64 " bytes), packet dropped, %u dropped so far",
           m_listRecvPkt.size(), m_pendingBytes, m_intakeDropLog.Count());
    return 1;
  }
  m_pendingBytes += bytes;
  m_listRecvPkt.push_back(std::move(p));
  return 1;
}

size_t CDWKUdtRecv::RingCount() {
  VAutoLock guard(m_lockRecv);
  return m_mapPkgRing.size();
}

size_t CDWKUdtRecv::PendingCount() {
  VAutoLock guard(m_lockRecv);
  return m_listRecvPkt.size();
}

uint64_t CDWKUdtRecv::PendingBytes() {
  VAutoLock guard(m_lockRecv);
  return m_pendingBytes;
}

// Returns its argument so that it can serve as a remove_if predicate; remove_if tests each element
// once, so the bytes are subtracted once. The clamp to zero keeps the unsigned total from
// wrapping, which would make the queue look full to intake.
bool CDWKUdtRecv::DropPending(const tagDataPacket& p, bool drop) {
  if (drop) {
    const uint64_t bytes = PacketBytes(p);
    m_pendingBytes = m_pendingBytes >= bytes ? m_pendingBytes - bytes : 0;
  }
  return drop;
}

// Call it while the record is still intact, before it is erased or moved from, as its size is read
// here. The clamps keep a mismatch from wrapping to a huge count that would make FilePacket refuse
// everything.
void CDWKUdtRecv::Unhold(const tagDataPacket& p) {
  const uint64_t bytes = PacketBytes(p);
  m_heldPkts = m_heldPkts ? m_heldPkts - 1 : 0;
  m_heldBytes = m_heldBytes >= bytes ? m_heldBytes - bytes : 0;
}

// Must run before the buffer is erased. Packets of mapOutPkg are left out here because the held
// counts cover mapPkg only.
void CDWKUdtRecv::UnholdBuffer(const tagUinDataBuf& buf) {
  for (const auto& kv : buf.mapPkg) Unhold(kv.second);
  m_seqRecords = m_seqRecords >= buf.mapRecvSeq.size() ? m_seqRecords - buf.mapRecvSeq.size() : 0;
}

// Works out no loss itself: it gathers the sequence span, packet count and bytes, and feeds the
// samplers.
void CDWKUdtRecv::CalcDownPacketLoss(uint32_t downSeq, uint8_t subType, uint32_t len) {
  {
    VAutoLock guard(m_lockDown);
    if (m_dwDownSeqBase == 0) {
      // The base is one below the first sequence, so that maximum minus base counts the first
      // packet too: first 100 gives base 99 and a span of 1.
      m_dwDownSeqBase = downSeq - 1;
      m_dwDownSeqMax = downSeq;
    } else if (static_cast<int32_t>(downSeq - m_dwDownSeqMax) > 0) {
      m_dwDownSeqMax = downSeq;
    }
    m_dwDownPkgCnt += 1;
    m_dwDownPkgBytes += len;
    // The samplers live from Start to Stop, which swap them under this lock.
    if (m_pSpeedAll) m_pSpeedAll->AddSample(len);
    // Anything that is not audio is counted as video.
    CDWKSpeed* s = subType == kUDTSubTypeAudio ? m_pSpeedAudio : m_pSpeedVideo;
    if (s) s->AddSample(len);
  }
}

// ---- Delivery and filing, on the receiver's thread ----

void CDWKUdtRecv::Deliver() {
  // The two arrays trade places each pass and keep their capacity, so filing allocates nothing.
  std::vector<tagDataPacket>& local = m_deliverBuf;
  local.clear();
  {
    VAutoLock guard(m_lockRecv);
    // Only the vectors are exchanged under the lock, so the network thread waits briefly however
    // long the batch is. The queue is empty afterwards, hence the zero byte count.
    local.swap(m_listRecvPkt);
    m_pendingBytes = 0;
  }
  {
    VAutoLock guard(m_lockParam);
    if (m_dwParamChange & 0xFFu) {
      // Buffers already open take the new delta here; new ones read it in FindOrOpenBuf.
      for (auto& kv : m_mapUinInPkt) kv.second.dwConfMin = m_dwTimelineDelta;
      m_dwParamChange &= ~0xFFu;
    }
  }
  for (auto& p : local) OnDataHandle(p);
  local.clear();  // what was not filed lets go of its datagram now
  // Gaps are looked for after the whole batch is filed, so 5, 7, 6 arriving in one batch stand as
  // 5, 6, 7 and show no gap.
  for (auto& kv : m_mapUinInPkt) {
    if (IsVideo(kv.first.bySubType)) {
      CalcVidLostInfo(kv.first, kv.second);
    } else if (kv.first.bySubType == kUDTSubTypeAudio) {
      tagUinDataBuf& buf = kv.second;
      // The walk over waiting packets starts near the lowest new sequence, and only its result
      // sets bMayHaveGap, the flag the resend scan relies on.
      if (buf.bPkgChanged && CalcAudPreLost(buf.mapPkg, buf.dwPkgChangedFrom)) buf.bMayHaveGap = 1;
      if (buf.bOutChanged) CalcAudPreLost(buf.mapOutPkg);
      buf.bPkgChanged = buf.bOutChanged = 0;
    }
  }
  UdtModeProcessNew();
  // The clear request is taken under the lock and carried out without it, so the owner's
  // OnUDTRecvNoPacket may call back into the receiver.
  uint32_t clearType = 0;
  std::list<uint64_t> clearUins;
  {
    VAutoLock guard(m_lockParam);
    if (m_dwClearChnType) {
      clearType = m_dwClearChnType;
      clearUins.swap(m_listClearUin);
      m_dwClearChnType = 0;
    }
  }
  if (clearType) ClearChnParam(clearType, clearUins);
}

// After a switch of mode, with kModeSmall or kModeSpeed now set, moves each user's output timeline
// forward so that at most m_dwTimelineDeltaMax of data lies ahead of it. With newest stamp 20000,
// timeline 12000 and maximum 6000, the length of 8000 is too long and the timeline becomes 14000.
// In other modes the flag is cleared and nothing moves.
void CDWKUdtRecv::UdtModeProcessNew() {
  bool changed;
  {
    VAutoLock guard(m_lockParam);
    changed = (m_dwParamChange & 0xFF0000u) != 0;
    m_dwParamChange &= ~0xFF0000u;
  }
  if (!changed || !(m_dwMode & (kModeSmall | kModeSpeed))) return;
  uint32_t maxDelta = m_dwTimelineDeltaMax;
  for (auto& kv : m_mapUinDataInfo) {
    tagUinDataInfo& info = kv.second;
    if (!info.dwTimelineOut) continue;
    // Taken as signed so that a timeline ahead of the newest stamp gives a length of 0, not a huge
    // one.
    int32_t len = static_cast<int32_t>(info.dwMaxTimeStamp - info.dwTimelineOut);
    uint32_t dataLen = len > 0 ? static_cast<uint32_t>(len) : 0;
    if (dataLen <= maxDelta) continue;
    uint32_t old = info.dwTimelineOut;
    info.dwTimelineOut = info.dwMaxTimeStamp - maxDelta;
    RLOG(UDT_LOG_INFO,
         "UdtModeProcessNew TimelineOut Init Old:%u,New:%u, dwDataLen %d m_dwTimelineDeltaMax %d", old,
         info.dwTimelineOut, static_cast<int>(dataLen), static_cast<int>(maxDelta));
  }
}

// Returns 1 when the user has no buffer at all. Callers use it as the change to m_dwUinNum, so it
// must run before a buffer is added and after one is erased. Keys sort by user first, so the lower
// bound at subtype 0 lands on the user's first buffer, if there is one.
uint32_t CDWKUdtRecv::UpdateUinNum(uint64_t uin) {
  auto it = m_mapUinInPkt.lower_bound(tagInPktKey{uin, 0});
  return (it == m_mapUinInPkt.end() || it->first.llAccount != uin) ? 1u : 0u;
}

tagUinDataInfo* CDWKUdtRecv::FindInfo(uint64_t uin) {
  auto it = m_mapUinDataInfo.find(uin);
  return it == m_mapUinDataInfo.end() ? nullptr : &it->second;
}

tagUinDataBuf* CDWKUdtRecv::FindBuf(uint64_t uin, uint8_t subtype) {
  auto it = m_mapUinInPkt.find(tagInPktKey{uin, subtype});
  return it == m_mapUinInPkt.end() ? nullptr : &it->second;
}

// On return p has either been moved into a buffer by FilePacket or is left as it was, and
// Deliver's clear then releases its datagram.
void CDWKUdtRecv::OnDataHandle(tagDataPacket& p) {
  const uint32_t now = VGetTickCount();
  const uint64_t uin = p.llAccount;
  const uint32_t mode = m_dwMode;
  if ((mode & kModeAudioDirect) && p.bySubType == kUDTSubTypeAudio) {
    SendAudioDirectly(p, mode);
    return;
  }
  const tagInPktKey key{uin, p.bySubType};
  tagUinDataBuf* opened = FindOrOpenBuf(key, now);
  // Leaving before the info lookup below matters, since that lookup creates a record: a refused
  // channel thus adds none for its user.
  if (!opened) return;
  tagUinDataBuf& buf = *opened;
  tagUinDataInfo& info = m_mapUinDataInfo[uin];
  // Duplicates pass through here too, so they still refresh the receive ticks and raise
  // dwTotalRecv.
  NoteArrival(p, key, buf, info, now);

  bool dup = CheckDuplicate(buf, p.dwSenerSeq);
  if (!dup) {
    uint8_t resent = 0;
    if (buf.stDownRst.RecvPkg(p.dwSenerSeq, p.dwSeq, resent)) {
      RLOG(UDT_LOG_DEBUG, "recv_request_pkg: subtype %1d seq %5d %5d Uin %" PRIu64, p.bySubType, p.dwSenerSeq,
           p.dwSeq, uin);
    }
    CalcTimelineMaxMin(p, resent);
  }
  // The second lookup catches a packet that is still waiting although its duplicate record has
  // aged out or been trimmed.
  if (!dup && buf.mapPkg.find(p.dwSenerSeq) == buf.mapPkg.end()) {
    FilePacket(p, key, buf, info, now);
    return;
  }
  RLOG(UDT_LOG_DEBUG,
       "Pkg is duplicated: SubType %1u SendSeq %5u %5u Duplicate %1d TimeStamp %u TLMin %u gI %2d fI %2d pI "
       "%2d ft %1d "
       "GopC %2d Uin %" PRIu64,
       p.bySubType, p.dwSenerSeq, p.dwSeq, dup ? 1 : 0, p.dwTimeStamp, info.dwTimelineMin, p.byGopIdx,
       p.byFrmIdx, p.byPkgIdx, p.byFT, static_cast<int>(buf.dwGopCnt), uin);
}

// The packet goes out without a duplicate check or reordering. A buffer left from before this mode
// was switched on is dropped with whatever still waits in it; the user's info record stays.
void CDWKUdtRecv::SendAudioDirectly(tagDataPacket& p, uint32_t mode) {
  const uint64_t uin = p.llAccount;
  int32_t delay = 0;
  if (m_pCallBack) m_pCallBack->OnUDTRecvOutData(p.pData, &delay);
  auto it = m_mapUinInPkt.find(tagInPktKey{uin, kUDTSubTypeAudio});
  if (it != m_mapUinInPkt.end()) {
    UnholdBuffer(it->second);
    m_mapUinInPkt.erase(it);
    RLOG(UDT_LOG_ERROR, "SendAudioPkgDirectly clear audio m_mapUinInPkt, UIN:%" PRIu64, uin);
    uint32_t gone = UpdateUinNum(uin);
    m_dwUinNum = m_dwUinNum >= gone ? m_dwUinNum - gone : 0;
    if (m_dwUinNum == 0) m_LogPrintFlag = 1;
  }
  RLOG(UDT_LOG_VERBOSE,
       "UDTR audio pkt send out directly, SubType:%u dwSenerSeq:%u dwSeq:%u dwTimeStamp:%u mode %d "
       "llAccount:%" PRIu64,
       p.bySubType, p.dwSenerSeq, p.dwSeq, p.dwTimeStamp, static_cast<int>(mode), uin);
}

tagUinDataBuf* CDWKUdtRecv::FindOrOpenBuf(const tagInPktKey& key, uint32_t now) {
  auto bit = m_mapUinInPkt.find(key);
  if (bit != m_mapUinInPkt.end()) return &bit->second;
  const uint64_t uin = key.llAccount;
  if (m_mapUinInPkt.size() >= kUDTRecvBufMax) {
    if (m_fileDropLog.Due())
      RLOG(UDT_LOG_ERROR, "OnDataHandle: %u channels, new channel refused, subtype %d Uin %" PRIu64,
           static_cast<unsigned>(kUDTRecvBufMax), key.bySubType, uin);
    return nullptr;
  }
  // One user opens a buffer per subtype it names; a real member needs four at most.
  size_t own = 0;
  // The walk covers this user's neighbouring keys and stops at the ceiling of 8, so its cost stays
  // bounded.
  for (auto u = m_mapUinInPkt.lower_bound(tagInPktKey{uin, 0});
       u != m_mapUinInPkt.end() && u->first.llAccount == uin && own < kUDTRecvBufPerUserMax; ++u)
    ++own;
  if (own >= kUDTRecvBufPerUserMax) {
    if (m_fileDropLog.Due())
      RLOG(UDT_LOG_ERROR, "OnDataHandle: user has %u channels, new channel refused, subtype %d Uin %" PRIu64,
           static_cast<unsigned>(kUDTRecvBufPerUserMax), key.bySubType, uin);
    return nullptr;
  }
  // Has to come before the emplace below; afterwards the user would already have a buffer and
  // would not be counted.
  m_dwUinNum += UpdateUinNum(uin);
  tagUinDataBuf fresh;
  fresh.dwLastRecvTick = fresh.dwRecvFirstPkgTime = now;
  fresh.dwConfMin = m_dwTimelineDelta;
  fresh.dwConfMax = m_dwTimelineDeltaMax;
  return &m_mapUinInPkt.emplace(key, std::move(fresh)).first->second;
}

void CDWKUdtRecv::NoteArrival(tagDataPacket& p, const tagInPktKey& key, tagUinDataBuf& buf,
                              tagUinDataInfo& info, uint32_t now) {
  const uint64_t uin = key.llAccount;
  if (IsVideo(p.bySubType)) {
    info.dwHasVideo |= VideoBit(p.bySubType);
    if (info.dwLinkMicQuickOut == 0) SetLinkMicQuickOut(buf, info);
    CalcVidGopInfo(buf, p);
  }
  const bool loud = TakeLogFlag(buf.dwLogFlag, kLogFlagArrival) || m_LogPrintFlag;
  RLOG(loud ? UDT_LOG_INFO : UDT_LOG_VERBOSE,
       "OnDataHandle: Type %1d seq %5d %5d FT %1d PIdx %2d TPkgCnt %2d fecN %2d FIdx %2d GIdx %2d dTS %u "
       "AudDelay %u "
       "RTS %u Uin %" PRIu64,
       p.bySubType, p.dwSenerSeq, p.dwSeq, p.byFT, p.byPkgIdx, p.byTotalPkgCnt, p.byFecN, p.byFrmIdx,
       p.byGopIdx, p.dwTimeStamp, buf.dwCurPlayDelay, p.dwRecvTick, uin);
  // The unsigned tick difference stays right across a wrap of the counter. bStateForced limits
  // this to once per start period; CountLatePacket opens a new period.
  if (!buf.bStateForced && now - buf.dwRecvFirstPkgTime > kStartCheckMs) ForceStartState(p, key, buf, info);
  if (m_LogPrintFlag && now - buf.dwRecvFirstPkgTime >= kLogFlagQuietMs) {
    m_LogPrintFlag = 0;
    RLOG(UDT_LOG_INFO, "m_LogPrintFlag set to 0");
  }
  // Compared as signed to survive a sequence wrap; 0 means none seen yet.
  if (static_cast<int32_t>(p.dwSeq - info.dwMaxDownSeq) > 0 || info.dwMaxDownSeq == 0)
    info.dwMaxDownSeq = p.dwSeq;
  // Tested before the tick is refreshed below, otherwise the gap would always be zero. A zero tick
  // means no audio has arrived yet.
  if (buf.dwLastAudioRecvTick && now - buf.dwLastAudioRecvTick >= kAudioGapResetMs) {
    RLOG(
        UDT_LOG_INFO,
        "UDTR OnDataHandle Reset dwCurPlayDelay=%u To %u due to long time no audiodata coming CurRecvTime:%u "
        "LastRecvTime:%u Delta:%u RTS:%u",
        buf.dwCurPlayDelay, kAudioGapPlayDelayMs, now, buf.dwLastAudioRecvTick, now - buf.dwLastAudioRecvTick,
        p.dwRecvTick);
    buf.dwCurPlayDelay = kAudioGapPlayDelayMs;
  }
  if (p.bySubType == kUDTSubTypeAudio) buf.dwLastAudioRecvTick = now;
  buf.dwLastRecvTick = now;
  buf.dwTotalRecv += 1;
}

void CDWKUdtRecv::ForceStartState(const tagDataPacket& p, const tagInPktKey& key, tagUinDataBuf& buf,
                                  tagUinDataInfo& info) {
  if (m_dwRoomLogicState == 0) {
    // The room state is shared by the whole receiver, so the first buffer to wait too long sets it
    // for all of them.
    m_dwRoomLogicState = kUDTRecvRoomStateIn;
    RLOG(UDT_LOG_INFO, "m_dwRoomLogicState didn't set to be true for a long time(%d)! force to be true.",
         static_cast<int>(kStartCheckMs));
  }
  if (info.dwVidResetTimelineMin == 0 && info.dwHasVideo) {
    RLOG(UDT_LOG_INFO, "TimelineMinReset: old-dwVidResetTimelineMin %1d",
         static_cast<int>(info.dwVidResetTimelineMin));
    info.dwVidResetTimelineMin = 1;
  }
  if (info.dwLinkMicQuickOut == 1) {
    RLOG(UDT_LOG_INFO,
         "dwLinkMicQuickOut have been not reset to 0 more than %d, reset it, type %d seq %d gidx %d fidx "
         "%d uin %" PRIu64,
         static_cast<int>(kStartCheckMs), p.bySubType, p.dwSenerSeq, p.byGopIdx, p.byFrmIdx, key.llAccount);
    ResetLinkMicQuickOut(key, buf, info);
  }
  buf.bStateForced = 1;
  m_LogPrintFlag = 0;
}

void CDWKUdtRecv::FilePacket(tagDataPacket& p, const tagInPktKey& key, tagUinDataBuf& buf,
                             tagUinDataInfo& info, uint32_t now) {
  const uint64_t bytes = PacketBytes(p);
  // Checked before anything is stored: a refused packet leaves no duplicate record, so a resend of
  // the same sequence can still be filed.
  if (buf.mapPkg.size() >= kUDTRecvPkgMax || m_heldPkts >= kUDTRecvHeldPktsMax ||
      m_heldBytes + bytes > kUDTRecvHeldBytesMax || m_seqRecords >= kUDTRecvSeqRecordTotalMax) {
    if (m_fileDropLog.Due())
      RLOG(UDT_LOG_ERROR,
           "OnDataHandle: channel or receiver full (%u in channel, %u packets %" PRIu64
           " bytes %u records held), "
           "packet dropped, subtype %d seq %u Uin %" PRIu64,
           static_cast<unsigned>(buf.mapPkg.size()), static_cast<unsigned>(m_heldPkts), m_heldBytes,
           static_cast<unsigned>(m_seqRecords), p.bySubType, p.dwSenerSeq, key.llAccount);
    return;
  }
  // Copied out first, because p is moved from on the next line.
  const uint32_t seq = p.dwSenerSeq, outTS = p.dwOutTS;
  buf.mapPkg.emplace(seq, std::move(p));
  m_heldPkts += 1;
  m_heldBytes += bytes;
  // Keeps the lowest sequence since the last gap walk: 12, 10, 15 leaves 10. The first packet
  // after a walk sets it outright, as the old value is spent.
  if (!buf.bPkgChanged || seq < buf.dwPkgChangedFrom) buf.dwPkgChangedFrom = seq;
  buf.bPkgChanged = 1;
  // This record outlives the packet's stay in mapPkg, so a copy that arrives after output is still
  // recognised until the record ages out.
  if (buf.mapRecvSeq.emplace(seq, now).second) m_seqRecords += 1;
  // Ageing starts from the lowest number, which a peer can keep young; past the ceiling the older
  // of the two ends goes.
  while (buf.mapRecvSeq.size() > kUDTRecvSeqRecordMax) {
    auto lo = buf.mapRecvSeq.begin();
    auto hi = std::prev(buf.mapRecvSeq.end());
    // With ticks 500 at the low end and 300 at the high end the difference is -200 and the high
    // end goes; on a tie the low end does.
    buf.mapRecvSeq.erase(static_cast<int32_t>(hi->second - lo->second) < 0 ? hi : lo);
    m_seqRecords -= 1;
  }
  if (key.bySubType != kUDTSubTypeSubVideo) CountLatePacket(key, buf, info, seq, outTS, now);
}

// Counts packets in a row that lie at least kLateBehindMs behind the output timeline. A single
// packet in time resets the run, so scattered stragglers do not move the timeline.
void CDWKUdtRecv::CountLatePacket(const tagInPktKey& key, tagUinDataBuf& buf, tagUinDataInfo& info,
                                  uint32_t seq, uint32_t outTS, uint32_t now) {
  if (outTS + kLateBehindMs > info.dwTimelineOut) {
    buf.dwSkipNum = 0;
    return;
  }
  buf.dwSkipNum += 1;
  if (buf.dwSkipNum > kLateRunPullBack) {
    uint32_t old = info.dwTimelineOut;
    // The map cannot be empty here, as FilePacket has just stored this packet. The timeline
    // restarts at the stamp of the lowest waiting sequence.
    info.dwTimelineOut = buf.mapPkg.begin()->second.dwOutTS;
    info.dwVidResetTimelineMin = 0;
    // Together with bStateForced this opens a new start period, so the start-up checks of
    // NoteArrival apply again.
    buf.dwRecvFirstPkgTime = now;
    buf.bStateForced = 0;
    // The old maximum belongs to the abandoned timeline; kept, it would make the data length look
    // far too long after the step back.
    info.dwMaxTimeStamp = outTS;
    buf.dwSkipNum = 0;
    RLOG(UDT_LOG_ERROR,
         "Server Push Early Packet Make TimelineOut From %u Back to %u diff %d pkgListSize %zu Seq %d", old,
         info.dwTimelineOut, static_cast<int>(old - info.dwTimelineOut), buf.mapPkg.size(),
         static_cast<int>(seq));
  }
  RLOG(UDT_LOG_DEBUG,
       "skippkg, subtype %d seq %d skipNum %d METimeStamp %u timelineOut %u datalen %d pkgListSize %zu",
       key.bySubType, static_cast<int>(seq), static_cast<int>(buf.dwSkipNum), outTS, info.dwTimelineOut,
       static_cast<int>(info.dwMaxTimeStamp - info.dwTimelineOut), buf.mapPkg.size());
}

// Only looks the sequence up; FilePacket adds the record. The lookup precedes the ageing, so a
// record that expires in this very call still marks its packet as a duplicate.
bool CDWKUdtRecv::CheckDuplicate(tagUinDataBuf& buf, uint32_t seq) {
  bool dup = buf.mapRecvSeq.find(seq) != buf.mapRecvSeq.end();
  uint32_t now = VGetTickCount();
  uint32_t keep = Max32(m_dwTimelineDeltaMax, kDuplicateKeepMinMs);
  // Ageing runs from the lowest sequence and stops at the first record still young, so older ones
  // behind it wait for a later call.
  while (!buf.mapRecvSeq.empty() && now - buf.mapRecvSeq.begin()->second >= keep) {
    buf.mapRecvSeq.erase(buf.mapRecvSeq.begin());
    m_seqRecords -= 1;
  }
  return dup;
}

void CDWKUdtRecv::CalcVidGopInfo(tagUinDataBuf& buf, tagDataPacket& p) {
  uint32_t now = VGetTickCount();
  if (buf.dwPrevSeq == 0xFFFFFFFF) {
    buf.dwPrevSeq = p.dwSenerSeq;
    buf.dwPrevGopIdx = p.byGopIdx;
    if (p.byFT == 0) {
      buf.dwGopCnt = 1;
      buf.dwRecvTimeElp = now - buf.dwRecvFirstPkgTime;
      RLOG(UDT_LOG_INFO, "FirstIFrmRecv: time %d cur %d chn_start %d", static_cast<int>(buf.dwRecvTimeElp),
           static_cast<int>(now), static_cast<int>(m_dwStartTick));
    } else {
      RLOG(UDT_LOG_ERROR, "First pkg isn't I frame, ft %1d gIdx %2d fIdx %2d pIdx %2d seq %5d", p.byFT,
           p.byGopIdx, p.byFrmIdx, p.byPkgIdx, static_cast<int>(p.dwSenerSeq));
    }
  } else {
    uint32_t diff = p.dwSenerSeq - buf.dwPrevSeq;
    // Only forward steps count. With previous 100, sequence 99 gives 0xFFFFFFFF and is skipped, so
    // a late packet of the previous group is not taken for a new group.
    if (diff >= 1 && diff <= 0x7FFF) {
      if (p.byGopIdx != buf.dwPrevGopIdx) {
        uint32_t before = buf.dwGopCnt;
        buf.dwGopCnt += 1;
        tagUinDataInfo* info = FindInfo(p.llAccount);
        // True once, at the step away from m_dwPushGopN groups: with the value 2, it fires as the
        // count goes from 2 to 3.
        if (before == m_dwPushGopN && info) {
          RLOG(UDT_LOG_INFO, "TimelineMinReset: old-dwVidResetTimelineMin %1d, GopCnt %1d",
               static_cast<int>(info->dwVidResetTimelineMin), static_cast<int>(buf.dwGopCnt));
          if (info->dwVidResetTimelineMin == 0) info->dwVidResetTimelineMin = 1;
        }
      }
      buf.dwPrevSeq = p.dwSenerSeq;
      buf.dwPrevGopIdx = p.byGopIdx;
    } else if (p.byFT == 0 && buf.dwGopCnt == 0) {
      buf.dwGopCnt = 1;
      buf.dwRecvTimeElp = now - buf.dwRecvFirstPkgTime;
      RLOG(UDT_LOG_ERROR, "FirstIFrmRecv: out of order, time %d cur %d chn_start %d",
           static_cast<int>(buf.dwRecvTimeElp), static_cast<int>(now), static_cast<int>(m_dwStartTick));
    }
  }
  // Packet indexes start at 0, so index 4 of 5 ends the frame. A total of 0 never matches.
  p.byFrmEnd = (p.byPkgIdx + 1 == p.byTotalPkgCnt) ? 1 : 0;
  if (p.byFT == 0 && p.byFrmEnd && buf.dwIFrameState == 0) {
    buf.dwIFrameState = 1;
    RLOG(UDT_LOG_DEBUG, "Recv I Frame!");
  }
}

void CDWKUdtRecv::SetLinkMicQuickOut(tagUinDataBuf& buf, tagUinDataInfo& info) {
  // Needs kModeSmall set with both kModeSpeed and kModeNoLinkMic clear. The group count is the one
  // from before the current packet, as NoteArrival calls this ahead of CalcVidGopInfo.
  if ((m_dwMode & (kModeSmall | kModeSpeed | kModeNoLinkMic)) == kModeSmall && buf.dwGopCnt < 3) {
    info.dwLinkMicQuickOut = 1;
    RLOG(UDT_LOG_INFO, "set link mic quick out to 1, GopCnt %d", static_cast<int>(buf.dwGopCnt));
  }
}

// Only leaves the request; Deliver carries it out on the receiver's thread, which owns the
// buffers. Type 0 means no request, and user 0 is not put on the list.
void CDWKUdtRecv::ClearRecvChn(uint64_t uin, uint32_t type) {
  VAutoLock guard(m_lockParam);
  m_dwClearChnType = type;
  if (uin) m_listClearUin.push_back(uin);
  RLOG(UDT_LOG_ERROR, "ClearRecvChn: uin %" PRIu64 " IsClearAll %d", uin, type == 0xFF ? 1 : 0);
}

// Drops one buffer and all that hangs on it. The iterator is dead after the erase, so the key is
// copied first, and the counts are settled while the packets still exist. The idle flag affects
// logging only.
void CDWKUdtRecv::RemoveBuffer(std::map<tagInPktKey, tagUinDataBuf>::iterator it, bool idle) {
  const uint64_t uin = it->first.llAccount;
  const uint8_t subType = it->first.bySubType;
  RLOG(UDT_LOG_ERROR, "OnUDTRecvNoPacket UIN:%" PRIu64 " subType %2d", uin, subType);
  UnholdBuffer(it->second);
  m_mapUinInPkt.erase(it);
  {
    VAutoLock guard(m_lockRecv);
    // If the stream comes back, its stamps are widened from a zero base again.
    m_mapPkgRing.erase(tagInPktKey{uin, subType});
  }
  if (m_pCallBack) m_pCallBack->OnUDTRecvNoPacket(uin, subType);
  uint32_t gone = UpdateUinNum(uin);
  // The info record is shared by all of the user's buffers, so it goes only with the last one.
  if (gone) m_mapUinDataInfo.erase(uin);
  m_dwUinNum = m_dwUinNum >= gone ? m_dwUinNum - gone : 0;
  if (m_dwUinNum == 0) m_LogPrintFlag = 1;
  if (!idle) return;
  if (gone) {
    RLOG(UDT_LOG_INFO, "m_mapUinDataInfo clean: UIN:%" PRIu64 " subType %2d", uin, subType);
  } else {
    RLOG(UDT_LOG_INFO,
         "m_mapUinDataInfo do not clean: DeleteUinNum %1d bDropFlag %1d subType %2d UinNum %1d UIN:%" PRIu64,
         0, 0, subType, static_cast<int>(m_dwUinNum), uin);
  }
}

// Type 0xFF clears the audio of all users and ignores the list; any other type is a subtype to
// clear for each listed user.
void CDWKUdtRecv::ClearChnParam(uint32_t type, std::list<uint64_t>& uins) {
  if (type == 0xFF) {
    {
      VAutoLock guard(m_lockRecv);
      auto& v = m_listRecvPkt;
      // Packets queued since Deliver's swap go too; otherwise the next pass would file them and
      // open the buffer again.
      v.erase(std::remove_if(
                  v.begin(), v.end(),
                  [this](const tagDataPacket& p) { return DropPending(p, p.bySubType == kUDTSubTypeAudio); }),
              v.end());
    }
    for (auto it = m_mapUinInPkt.begin(); it != m_mapUinInPkt.end();) {
      // Taken before RemoveBuffer erases the element; a std::map erase leaves iterators to other
      // elements valid.
      auto next = std::next(it);
      if (it->first.bySubType == kUDTSubTypeAudio) RemoveBuffer(it, false);
      it = next;
    }
    return;
  }
  const uint8_t subType = static_cast<uint8_t>(type);
  while (!uins.empty()) {
    uint64_t uin = uins.front();
    uins.pop_front();
    {
      VAutoLock guard(m_lockRecv);
      auto& v = m_listRecvPkt;
      v.erase(std::remove_if(v.begin(), v.end(),
                             [&](const tagDataPacket& p) {
                               // Both user and subtype must match, so the user's other streams
                               // stay queued.
                               return DropPending(p, p.llAccount == uin && p.bySubType == subType);
                             }),
              v.end());
    }
    auto it = m_mapUinInPkt.find(tagInPktKey{uin, subType});
    if (it != m_mapUinInPkt.end()) RemoveBuffer(it, false);
  }
}
