// Audio/video synchronisation and the statistics of the receiver.
#include <cinttypes>
#include <cstdlib>

#include "transport/rudp/receiver/dwk_udt_recv.h"
#include "transport/rudp/receiver/dwk_udt_recv_internal.h"

using namespace udt_recv;

// Queues a sync request that HandleSyncDiff later applies. In small mode it is dropped unless the
// main offset is at least 200 either way and the delay ceiling is above 1000. Widening to 64 bits
// keeps abs defined for the lowest int32_t.
void CDWKUdtRecv::SetSyncDiff(uint64_t tinyId, int32_t mainDiff, int32_t minDiff, int32_t subDiff) {
  if ((m_dwMode & kModeSmall) &&
      (std::abs(static_cast<int64_t>(mainDiff)) < 200 || m_dwTimelineDeltaMax <= 1000))
    return;
  VAutoLock guard(m_lockSync);
  // The fourth offset is fixed at 0 as the reference for the remaining stream index. When the list
  // is full the oldest requests give way to newer ones.
  m_listSyncInfo.push_back(tagSyncInfo{tinyId, {mainDiff, minDiff, subDiff, 0}});
  while (m_listSyncInfo.size() > kUDTRecvSyncListMax) m_listSyncInfo.pop_front();
}

size_t CDWKUdtRecv::PendingSyncCount() {
  VAutoLock guard(m_lockSync);
  return m_listSyncInfo.size();
}

// Stores a single pending request, so a second call before HandleSyncDiff runs replaces the first.
// The pause is counted from this tick, not from when it is picked up.
void CDWKUdtRecv::DisableSyncTemp(uint64_t tinyId) {
  m_ullDisableSyncUin = tinyId;
  m_dwDisableSyncTick = VGetTickCount();
}

// An unknown stream reports 0, so HandleSyncDiff can treat absent streams as unshifted.
int32_t CDWKUdtRecv::GetCurSyncDiff(uint64_t uin, uint8_t subtype) {
  tagUinDataBuf* b = FindBuf(uin, subtype);
  return b ? b->iCurSyncDiff : 0;
}

// The target is the distance still to go, not an absolute offset: CalcSyncDiff counts it towards
// zero while it shifts iCurSyncDiff.
uint32_t CDWKUdtRecv::SetTargetDiff(uint64_t uin, uint8_t subtype, int32_t diff) {
  tagUinDataBuf* b = FindBuf(uin, subtype);
  if (!b) return 0;
  b->iTargetDiff = diff;
  return 1;
}

void CDWKUdtRecv::HandleSyncDiff() {
  std::list<tagSyncInfo> local;
  {
    VAutoLock guard(m_lockSync);
    // Swapping the list out keeps the lock short, so SetSyncDiff does not wait for the
    // calculations below.
    local.swap(m_listSyncInfo);
  }
  for (const tagSyncInfo& e : local) {
    tagUinDataInfo* info = FindInfo(e.llAccount);
    if (!info) continue;
    // Finds the largest gap between requested and current offset. With offsets 300, 0, 100, 0 and
    // no current shift m is 300, and the targets become 0, 300, 200 and 300: the most delayed
    // stream stays and the others are held back to meet it.
    int64_t m = -2147483647;
    for (int i = 0; i < 4; ++i) {
      int32_t cur = GetCurSyncDiff(e.llAccount, Index2SubType(i));
      RLOG(UDT_LOG_VERBOSE, "CurDiff:%d,Index:%d", cur, i);
      int64_t v = static_cast<int64_t>(e.d[i]) - cur;
      if (v > m) m = v;
    }
    tagUinDataBuf* audio = FindBuf(e.llAccount, kUDTSubTypeAudio);
    uint32_t delay = audio ? audio->dwCurPlayDelay : 0;
    int32_t audioCur = audio ? audio->iCurSyncDiff : 0;
    int32_t len = static_cast<int32_t>(info->dwMaxTimeStamp - info->dwTimelineOut);
    uint32_t dataLen = len > 0 ? static_cast<uint32_t>(len) : 0;
    // If the buffer covers the shift, the jitter spread, the audio delay and 50 ms of reserve, the
    // streams are moved earlier instead of later. In the example above, with audio unshifted, t is
    // then 0 and the targets are -300, 0, -100 and 0.
    uint32_t need = static_cast<uint32_t>(m) + (info->dwTimelineMax - info->dwTimelineMin) + delay + 50;
    int32_t t = need < dataLen ? -audioCur : static_cast<int32_t>(m);
    for (int i = 0; i < 4; ++i) SetTargetDiff(e.llAccount, Index2SubType(i), t - e.d[i]);
    RLOG(UDT_LOG_VERBOSE, "SetTargetDiff Main:%d, Sub:%d, Audio:%d, MainTar:%d, SubTar:%d, AudioTar:%d",
         e.d[0], e.d[1], e.d[2], t - e.d[0], t - e.d[1], t - e.d[2]);
  }
  uint64_t uin = m_ullDisableSyncUin;
  uint32_t tick = m_dwDisableSyncTick;
  // The request is cleared even when the account is unknown, so it does not linger and hit an
  // account that appears later.
  if (uin && tick) {
    if (tagUinDataInfo* info = FindInfo(uin)) info->dwDisableSyncTick = tick;
    m_ullDisableSyncUin = 0;
    m_dwDisableSyncTick = 0;
  }
}

// Moves a stream's offset by at most 1 ms per call, so that a correction spreads over many packets
// instead of causing an audible or visible jump.
void CDWKUdtRecv::CalcSyncDiff(tagUinDataBuf& buf, tagUinDataInfo& info) {
  uint32_t now = VGetTickCount();
  // While sync is paused the target is dropped and the offset returns to zero by one per call,
  // without the kSyncStepMs limit that applies below.
  if (info.dwDisableSyncTick && now - info.dwDisableSyncTick <= kSyncDisableMs) {
    buf.iTargetDiff = 0;
    if (buf.iCurSyncDiff > 0) {
      --buf.iCurSyncDiff;
    } else if (buf.iCurSyncDiff < 0) {
      ++buf.iCurSyncDiff;
    }
    return;
  }
  int32_t band = static_cast<int32_t>(kSyncDeadBandMs);
  // Remaining distances inside the dead band are left alone, so a correction stops at the band's
  // edge and not at exactly zero.
  if (buf.iTargetDiff >= -band && buf.iTargetDiff <= band) return;
  if (now - buf.dwLastSyncTick < kSyncStepMs) return;
  buf.dwLastSyncTick = now;
  // Target and offset move in opposite directions, which keeps their sum constant: from -300 and 0
  // the next step gives -299 and -1.
  if (buf.iTargetDiff <= 0) {
    ++buf.iTargetDiff;
    --buf.iCurSyncDiff;
  } else {
    --buf.iTargetDiff;
    ++buf.iCurSyncDiff;
  }
}

// Follows the delay reported by the audio callback by 1 ms per interval. A change from 40 to 100
// takes 60 steps; taking it at once would make 60 ms of audio due in one burst.
void CDWKUdtRecv::CalcAudioPlayDelay(tagUinDataBuf& buf) {
  uint32_t now = VGetTickCount();
  if (now - buf.dwLastPlayDelayTick < kPlayDelayStepMs) return;
  buf.dwLastPlayDelayTick = now;
  if (buf.dwCurPlayDelay < buf.dwRecvPlayDelay) {
    ++buf.dwCurPlayDelay;
  } else if (buf.dwCurPlayDelay > buf.dwRecvPlayDelay) {
    --buf.dwCurPlayDelay;
  }
}

void CDWKUdtRecv::CalcStatInfo() {
  uint32_t now = VGetTickCount();
  if (now - m_dwLastCalcLossTick > m_dwCalcTimer) {
    InternalUDTCalcRecvLoss();
    m_dwLastCalcLossTick = now;
    for (auto& kv : m_mapUinInPkt) {
      // Adds one delay sample per interval; the average in PrintStatInfo and UpdateSnapshot is
      // this sum divided by the count.
      kv.second.dwRealAccNum += kv.second.dwRealDelay;
      kv.second.dwRealAccCnt += 1;
    }
  }
  if (m_dwLastFlagResetTick == 0) {
    m_dwLastFlagResetTick = now;
  } else if (now - m_dwLastFlagResetTick >= kLogFlagResetMs) {
    m_dwLastFlagResetTick = now;
    // Sets all log bits again, from which TakeLogFlag decides whether the output and clock logs
    // use their loud level.
    for (auto& kv : m_mapUinInPkt) kv.second.dwLogFlag = 0xFFFFFFFF;
    for (auto& kv : m_mapUinDataInfo) kv.second.dwLogFlag = 0xFFFFFFFF;
  }
  CheckPkgRequestFail(now);
}

// Follows the frame type of outgoing video packets to record when the first I-frame went out and
// whether it could be decoded.
void CDWKUdtRecv::OutVideoStatInfo(tagUinDataBuf& buf, tagDataPacket& p) {
  uint32_t now = VGetTickCount();
  bool closes = p.byFT == 0 && (p.byFrmEnd || p.byPkgIdx >= p.byTotalPkgCnt);
  if (closes) {
    if (buf.dwIFrameState != 2) {
      // Packs three values into one word: elapsed ms from bit 16, FEC count from bit 8, lost
      // packets below. 300 ms, 4 and 2 give 0x012C0402. Just the low 16 bits of the time survive
      // the shift.
      m_dwFirstIFrmInfo = ((now - buf.dwRecvFirstPkgTime) << 16) | (uint32_t{p.byFecN} << 8) | p.byFrmLost;
      RLOG(UDT_LOG_ERROR,
           "I-frame last pkg is out, tickTime %5d fecN %1d Lost %1d gIdx %2d gCnt %2d fIdx %2d pIdx %2d "
           "Account %" PRIu64,
           static_cast<int>(now - buf.dwRecvFirstPkgTime), p.byFecN, p.byFrmLost, p.byGopIdx,
           static_cast<int>(buf.dwGopCnt), p.byFrmIdx, p.byPkgIdx, p.llAccount);
    }
    buf.dwIFrameState = 2;
  }
  if (buf.dwPrevFT == 0xFFFFFFFF) buf.dwPrevFT = p.byFT;
  // The frame counts as decodable if its FEC packets can replace the lost ones: 4 against 3 lost
  // is enough, 2 against 3 is not.
  if (p.byFT == 0) buf.bIFrmDecodable = p.byFecN >= p.byFrmLost ? 1 : 0;
  // The counters below are reached in two cases: a decodable I-frame has just closed, or the type
  // has changed away from 0. An unchanged type returns at once, and a change from another type is
  // merely noted.
  if (!(closes && buf.bIFrmDecodable)) {
    if (p.byFT == buf.dwPrevFT) return;
    if (buf.dwPrevFT != 0) {
      buf.bIFrmDecodable = 0;
      buf.dwPrevFT = p.byFT;
      return;
    }
  }
  buf.dwIFrmOutCnt += 1;
  if (buf.dwIFrmOutCnt == 1) {
    buf.dwFirstCanDec = buf.bIFrmDecodable;
    RLOG(UDT_LOG_ERROR, "first I-frm IsDecoded %1d, cur-gIdx %2d gCnt %2d cur-fIdx %2d Uin %" PRIu64,
         buf.bIFrmDecodable, p.byGopIdx, static_cast<int>(buf.dwGopCnt), p.byFrmIdx, p.llAccount);
  }
  // Zero marks the time as not yet taken, so it keeps the first decodable I-frame and later ones
  // leave it alone.
  if (buf.dwCanDecodedTimeElp == 0 && buf.bIFrmDecodable) {
    buf.dwCanDecodedTimeElp = now - buf.dwRecvFirstPkgTime;
    RLOG(UDT_LOG_ERROR,
         "first I-frm can be decoded, Elp time %d RecvStartTime %d cur-gIdx %2d gCnt %2d cur-fIdx %2d Uin "
         "%" PRIu64 ".",
         static_cast<int>(buf.dwCanDecodedTimeElp), static_cast<int>(m_dwStartTick), p.byGopIdx,
         static_cast<int>(buf.dwGopCnt), p.byFrmIdx, p.llAccount);
  }
  buf.bIFrmDecodable = 0;
  buf.dwPrevFT = p.byFT;
}

void CDWKUdtRecv::PrintStatInfo() {
  uint32_t accVal, accCnt, lossMin, lossMax;
  {
    // The loss figures are copied together under the lock, so they match each other and the slow
    // logging runs without holding it.
    VAutoLock guard(m_lockDown);
    accVal = m_dwDownLossAcc;
    accCnt = m_dwDownLossAccCnt;
    lossMin = m_dwDownLossMin;
    lossMax = m_dwDownLossMax;
  }
  RLOG(UDT_LOG_ERROR, "--------- UdtRecvEndStatInfo ---------");
  RLOG(UDT_LOG_ERROR, "ChnInfo: ChnClearCnt %d", static_cast<int>(m_dwChnClearCnt));
  RLOG(UDT_LOG_ERROR, "DownLoss: min %d max %d AccVal %d AccCnt %d Avg %d", static_cast<int>(lossMin),
       static_cast<int>(lossMax), static_cast<int>(accVal), static_cast<int>(accCnt),
       static_cast<int>(accCnt ? accVal / accCnt : 0));
  // The stream map is read here without a lock, so this must run on the thread that changes it.
  for (const auto& kv : m_mapUinInPkt) {
    const tagUinDataBuf& b = kv.second;
    RLOG(UDT_LOG_ERROR, "--- SubType %1d Uin %" PRIu64 " --- ", kv.first.bySubType, kv.first.llAccount);
    RLOG(UDT_LOG_ERROR, "  StmInfo: SkipNum %d StampErrCnt %d", static_cast<int>(b.dwSkipNum),
         static_cast<int>(b.dwStampErrCnt));
    RLOG(UDT_LOG_ERROR, "  First I-Frm Info: RecvTimeElp %d FrmElp %d FirstCanDec %d CanDecodedTimeElp %d",
         static_cast<int>(b.dwRecvTimeElp), static_cast<int>(b.dwFrmElp), static_cast<int>(b.dwFirstCanDec),
         static_cast<int>(b.dwCanDecodedTimeElp));
    RLOG(UDT_LOG_ERROR,
         "  DelayInfo: ConfMin %d ConfMax %d RealMin %d RealMax %d RealAccNum %d RealAccCnt %d RealAvg %d",
         static_cast<int>(b.dwConfMin), static_cast<int>(b.dwConfMax), static_cast<int>(b.dwRealMin),
         static_cast<int>(b.dwRealMax), static_cast<int>(b.dwRealAccNum), static_cast<int>(b.dwRealAccCnt),
         static_cast<int>(b.dwRealAccCnt ? b.dwRealAccNum / b.dwRealAccCnt : 0));
    RLOG(UDT_LOG_ERROR, "  PkgInfo: TotalRecv %d TotalLoss %d TotalReqFail %d",
         static_cast<int>(b.dwTotalRecv), static_cast<int>(b.dwTotalLoss),
         static_cast<int>(b.dwTotalReqFail));
  }
  RLOG(UDT_LOG_ERROR, "--------- end ---------");
}

// Copies the stream statistics under m_lockSnap so that GetRecvInfo and GetRecvChnInfo can answer
// without touching the live maps. The records are reused between calls, so a field added to the
// struct must be assigned here or it keeps an old value, possibly another stream's.
void CDWKUdtRecv::UpdateSnapshot() {
  VAutoLock guard(m_lockSnap);
  m_snapChn.resize(m_mapUinInPkt.size());
  m_snapHasInfo.resize(m_mapUinInPkt.size());
  size_t i = 0;
  for (const auto& kv : m_mapUinInPkt) {
    const tagUinDataBuf& b = kv.second;
    tagRecvChnStatInfo& r = m_snapChn[i];
    r.llAccount = kv.first.llAccount;
    r.dwSubType = kv.first.bySubType;
    r.dwRecvTimeElp = b.dwRecvTimeElp;
    r.dwFrmElp = b.dwFrmElp;
    r.dwFirstCanDec = b.dwFirstCanDec;
    r.dwCanDecodedTimeElp = b.dwCanDecodedTimeElp;
    r.dwConfMin = b.dwConfMin;
    r.dwConfMax = b.dwConfMax;
    r.dwRealMin = b.dwRealMin;
    r.dwRealMax = b.dwRealMax;
    r.dwRealAvg = b.dwRealAccCnt ? b.dwRealAccNum / b.dwRealAccCnt : 0;
    r.dwSkipNum = b.dwSkipNum;
    r.dwStampErrCnt = b.dwStampErrCnt;
    r.dwTotalRecv = b.dwTotalRecv;
    r.dwTotalLoss = b.dwTotalLoss;
    r.dwTotalReqFail = b.dwTotalReqFail;
    auto info = m_mapUinDataInfo.find(kv.first.llAccount);
    // Parallel to m_snapChn by index; it tells GetRecvChnInfo whether target and data length are
    // real or just placeholders.
    m_snapHasInfo[i] = info != m_mapUinDataInfo.end();
    r.dwTarget = m_snapHasInfo[i] ? info->second.dwTarget : 0;
    r.dwDataLen = m_snapHasInfo[i] ? info->second.dwDataLen : 0;
    ++i;
  }
  m_snapChnClearCnt = m_dwChnClearCnt;
}

// The two locks are taken one after the other and not nested, so no lock order arises, but the two
// groups of values may come from slightly different moments.
void CDWKUdtRecv::GetRecvInfo(tagRecvInfo& info) {
  {
    VAutoLock guard(m_lockSnap);
    info.dwChnNum = static_cast<uint32_t>(m_snapChn.size());
    info.dwChnClearCnt = m_snapChnClearCnt;
  }
  VAutoLock guard(m_lockDown);
  info.dwDownLossMax = m_dwDownLossMax;
  info.dwDownLossMin = m_dwDownLossMin;
  info.dwDownLossCur = m_dwDownLossCur;
}

// Fills at most max entries and returns how many were written; a null array or a max of 0 gives 0.
// Entries past the returned count are left untouched.
uint32_t CDWKUdtRecv::GetRecvChnInfo(tagRecvChnStatInfo* out, uint32_t max) {
  if (!out || max == 0) return 0;
  VAutoLock guard(m_lockSnap);
  uint32_t n = 0;
  for (; n < max && n < m_snapChn.size(); ++n) {
    const tagRecvChnStatInfo& r = m_snapChn[n];
    tagRecvChnStatInfo& o = out[n];
    // Saved before the whole record is overwritten, since the copy would otherwise replace the
    // caller's two values.
    uint32_t target = o.dwTarget, dataLen = o.dwDataLen;
    o = r;
    if (!m_snapHasInfo[n]) {
      // Without an info record these two stay as the caller left them.
      o.dwTarget = target;
      o.dwDataLen = dataLen;
    }
  }
  return n;
}
