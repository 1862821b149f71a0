// Loss detection, resend requests and loss rates of the receiver (receiver's thread, except the two
// getters at the end).
#include "transport/rudp/receiver/dwk_udt_recv.h"

#include <cinttypes>
#include "transport/rudp/receiver/dwk_udt_recv_internal.h"

using namespace udt_recv;

// Turns holes in the sequence numbers into per-packet gap counts, asks the callback for the
// missing packets, and keeps loss rates. Two walks store in byPreLost how many packets are missing
// just before a packet; one of them also counts in byFrmLost what the packet's own frame lacks so
// far. CheckTimeOutNew reads these counts later, so a walk has to run before the scan can find a
// gap. The rates feed back into this: GetDownPacketRecvInfo and InternalUDTCalcRecvLoss store the
// figures by which ResendGateOpen lets the scan send requests or stops it.
int32_t CDWKUdtRecv::CalcVidLostInfo(const tagInPktKey& key, tagUinDataBuf& buf) {
  auto& pkts = buf.mapPkg;
  if (pkts.empty()) return 0;
  // Outside speed mode new gaps are requested during this walk; in speed mode they wait for
  // CheckTimeOutNew, where IsNotNeedResend can leave some of them to FEC.
  const bool immediate = !(m_dwMode & kModeSpeed) && m_dwMaxResendCnt != 0;
  auto it = pkts.begin();
  tagDataPacket& first = it->second;
  int32_t left = first.byFecN + first.byTotalPkgCnt - first.byPkgIdx - 1;
  if (left < 0) {
    RLOG(UDT_LOG_ERROR, "Pkg num error 1, seq %d p_pkg %d p_fec %d p_pkgidx %d ft %1d fidx %3d gidx %3d",
         static_cast<int>(first.dwSenerSeq), first.byTotalPkgCnt, first.byFecN, first.byPkgIdx, first.byFT,
         first.byFrmIdx, first.byGopIdx);
    return -1;
  }
  first.wPkgIdxLeft = static_cast<uint16_t>(left);
  auto second = std::next(it);
  if (second == pkts.end() || second->second.byPreLost == 0) {
    // With no gap recorded behind it, the front packet is measured against the last sequence put
    // out: after 100, a front packet 104 has lost 3. If its index in the frame is 2, only 2 of
    // those belong to its own frame and go to byFrmLost.
    if (buf.dwLastOutSeq < first.dwSenerSeq && !first.byPreLostDone) {
      first.byPreLost = static_cast<uint8_t>(first.dwSenerSeq - buf.dwLastOutSeq - 1);
      if (first.byPreLost) buf.bMayHaveGap = 1;
      first.byFrmLost = first.byPreLost < first.byPkgIdx ? first.byPreLost : first.byPkgIdx;
      RLOG(UDT_LOG_DEBUG,
           "queue first pkg lost %d, preSeq %d OutSeq %d, gidx %d fidx %d pidx %d PrePkgIdxLeft %d "
           "FrmLostNum %d "
           "pkglistsize %zu",
           first.byPreLost, static_cast<int>(first.dwSenerSeq), static_cast<int>(buf.dwLastOutSeq),
           first.byGopIdx, first.byFrmIdx, first.byPkgIdx, first.wPkgIdxLeft, first.byFrmLost, pkts.size());
    }
  } else {
    uint32_t between = second->first - first.dwSenerSeq - 1;
    if (second->second.byPreLost > between && !first.byPreLostDone) {
      uint32_t excess = second->second.byPreLost - between;
      first.byPreLost = static_cast<uint8_t>(excess);
      if (first.byPreLost) buf.bMayHaveGap = 1;
      first.byFrmLost = static_cast<uint8_t>(excess < first.byPkgIdx ? excess : first.byPkgIdx);
    }
  }
  // Set even when no gap was found, so the front packet's count is settled once and later walks
  // leave it alone.
  first.byPreLostDone = 1;

  std::vector<uint32_t> list;
  int32_t walked = 1;
  tagDataPacket* prev = &first;
  for (++it; it != pkts.end(); ++it) {
    ++walked;
    tagDataPacket& cur = it->second;
    left = cur.byFecN + cur.byTotalPkgCnt - cur.byPkgIdx - 1;
    if (left < 0) {
      RLOG(UDT_LOG_ERROR, "Pkg num error 2, seq %d p_pkg %d p_fec %d p_pkgidx %d ft %1d fidx %3d gidx %3d",
           static_cast<int>(cur.dwSenerSeq), cur.byTotalPkgCnt, cur.byFecN, cur.byPkgIdx, cur.byFT,
           cur.byFrmIdx, cur.byGopIdx);
      // prev stays on the last good packet, so the next difference is measured from there; the bad
      // packet still counts in the return value.
      continue;
    }
    cur.wPkgIdxLeft = static_cast<uint16_t>(left);
    // Unsigned subtraction keeps the distance right across a wrap of the sequence number. Zero or
    // a distance of 0x8000 and more is taken as disorder, and then no loss is counted.
    uint32_t diff = cur.dwSenerSeq - prev->dwSenerSeq;
    bool frameChange = cur.byFrmIdx != prev->byFrmIdx || cur.byGopIdx != prev->byGopIdx;
    uint32_t lost = 0;
    if (diff == 0 || diff >= 0x8000) {
      RLOG(UDT_LOG_ERROR,
           "Err! pkg is out of order: subType %1d preSeq %5d nextSeq %5d ft %1d gIdx %2d fIdx %2d pIdx %2d "
           "Uin %" PRIu64,
           key.bySubType, static_cast<int>(prev->dwSenerSeq), static_cast<int>(cur.dwSenerSeq), cur.byFT,
           cur.byGopIdx, cur.byFrmIdx, cur.byPkgIdx, key.llAccount);
    } else {
      uint32_t gap = diff - 1;
      if (gap >= 1 && frameChange) {
        // If the previous frame arrived to its last packet and the GOP count is within
        // m_dwPushGopN, only the missing head of the current frame counts. With 100 ending a frame
        // and 108 at index 3, lost is 3, not the full gap of 7.
        if (prev->wPkgIdxLeft != 0 || buf.dwGopCnt > m_dwPushGopN) {
          lost = gap;
          if (lost > kLostCut) {
            RLOG(UDT_LOG_DEBUG,
                 "Lost %3d is bigger than 100, curSeq %5d preSeq %5d preGIdx %2d preFIdx %2d curGIdx %2d "
                 "curFIdx %2d",
                 static_cast<int>(lost), static_cast<int>(cur.dwSenerSeq), static_cast<int>(prev->dwSenerSeq),
                 prev->byGopIdx, prev->byFrmIdx, cur.byGopIdx, cur.byFrmIdx);
            lost = kLostCut;
          }
        } else {
          lost = cur.byPkgIdx;
        }
      } else if (!frameChange) {
        // byPreLost is a single byte, so the gap is capped before it is stored.
        lost = gap > 255 ? 255 : gap;
      }
    }
    // Gaps in front of the first run of type 1 or 2 packets are ignored. The first packet of
    // another type after that run moves the state to 2, and from then on gaps before types 1 and 2
    // count too. The state lives in the buffer and so carries over between walks.
    if (cur.byFT == 1 || cur.byFT == 2) {
      if (buf.dwFtRunState == 0) buf.dwFtRunState = 1;
      if (buf.dwFtRunState <= 1) lost = 0;
    } else if (buf.dwFtRunState == 1) {
      buf.dwFtRunState = 2;
    }
    // A packet once settled without a gap keeps none. Otherwise the wider distance left when its
    // predecessor leaves the map would look like fresh loss.
    if (cur.byPreLostDone && cur.byPreLost == 0) lost = 0;
    // On a frame change all earlier indexes of the new frame are absent; within a frame the count
    // accumulates. Indexes 2, 3 and 6 of one frame, with nothing else received, give 2, 2 and 4.
    cur.byFrmLost = frameChange ? cur.byPkgIdx : static_cast<uint8_t>(prev->byFrmLost + lost);
    cur.byPreLost = static_cast<uint8_t>(lost);
    cur.byPreLostDone = 1;
    if (lost) buf.bMayHaveGap = 1;
    if (immediate) {
      // wReqCnt goes to 1 so that the next walk over the same packet does not request the gap
      // again; repeats are left to the timed scan.
      if (cur.byFT == 0 && lost > 0 && cur.wReqCnt == 0) {
        for (uint32_t i = 1; i <= lost; ++i) list.push_back(cur.dwSenerSeq - i);
        cur.wReqCnt = 1;
      } else if (cur.byFT != 0 && !list.empty()) {
        std::map<tagInPktKey, std::vector<uint32_t>> req;
        req[key].swap(list);
        RequestLossPacket(req);
      }
    }
    prev = &cur;
  }
  if (!list.empty()) {
    RLOG(UDT_LOG_VERBOSE, "req_lost: gidx %d fidx %d ft %d size %zu", prev->byGopIdx, prev->byFrmIdx,
         prev->byFT, list.size());
    std::map<tagInPktKey, std::vector<uint32_t>> req;
    req[key].swap(list);
    RequestLossPacket(req);
  }
  return walked;
}

// Records the gap before each packet from `from` onward and returns true if the part it walked
// holds one. Gaps ahead of `from` are neither recomputed nor reported, so they must have been
// settled by an earlier call. With fewer than two packets nothing is marked.
bool CDWKUdtRecv::CalcAudPreLost(CSeqRingMap<tagDataPacket>& pkts, uint32_t from) {
  if (pkts.size() < 2) return false;
  bool gap = false;
  auto it = pkts.begin();
  auto second = std::next(it);
  tagDataPacket* prev;
  if (from <= second->first) {
    // The front pair changed: the walk starts from the beginning.
    tagDataPacket& first = it->second;
    tagDataPacket& next = second->second;
    uint32_t dist = next.dwSenerSeq - first.dwSenerSeq;
    // The new front packet may have landed inside a gap already charged to its successor, and it
    // takes over the part that lies before it. If 110 had 5 missing and 107 arrives, 5 + 107 - 110
    // leaves 2, namely 105 and 106.
    if (next.byPreLost > dist - 1 && !first.byPreLostDone) {
      first.byPreLost = static_cast<uint8_t>(next.byPreLost + first.dwSenerSeq - next.dwSenerSeq);
      first.byFrmLost = 0;
    }
    first.byPreLostDone = 1;
    gap = first.byPreLost != 0;
    prev = &first;
    it = second;
  } else {
    // Every packet before `from` keeps its gap: resume at the packet before it.
    it = pkts.lower_bound(from);
    // `from` lies beyond the second key here, so lower_bound returns the third packet or later, or
    // the end, and a predecessor exists.
    prev = &std::prev(it)->second;
  }
  for (; it != pkts.end(); ++it) {
    tagDataPacket& cur = it->second;
    uint32_t diff = cur.dwSenerSeq - prev->dwSenerSeq;
    if (diff == 0 || diff >= 0x8000) {
      RLOG(UDT_LOG_ERROR, "Err! pkg is out of order: subType %1d preSeq %5d nextSeq %5dUin %" PRIu64,
           cur.bySubType, static_cast<int>(prev->dwSenerSeq), static_cast<int>(cur.dwSenerSeq),
           cur.llAccount);
    } else {
      uint32_t lost = diff - 1 > 255 ? 255 : diff - 1;
      // As in the video walk, a packet settled with no gap is not charged again when its
      // predecessor is gone.
      if (cur.byPreLostDone && cur.byPreLost == 0) lost = 0;
      cur.byPreLost = static_cast<uint8_t>(lost);
      cur.byFrmLost = 0;
      cur.byPreLostDone = 1;
      gap = gap || lost != 0;
    }
    prev = &cur;
  }
  return gap;
}

// Decides whether the timed scan may request at all. Loss rates are in units of 1/10000 while
// m_dwMinLossOfResend is in percent, hence the factor 100. With a minimum of 3, a down loss of 300
// opens the gate; 150 opens it only if the receive loss rate is at least 650. A minimum of 0 opens
// it whatever the loss.
bool CDWKUdtRecv::ResendGateOpen() const {
  uint32_t minLoss = m_dwMinLossOfResend, down = m_dwDownLoss;
  if (m_dwMaxResendCnt == 0) return false;
  if (minLoss == 0) return true;
  return down > 100 && (down >= minLoss * 100 || down + 500 <= m_dwRecvLossRate.load());
}

// Runs the periodic resend scan over the buffers, then the loss accounting. Requests are gathered
// per buffer and handed over in one call once the loop has ended.
void CDWKUdtRecv::CheckTimeOutNew() {
  uint32_t now = VGetTickCount();
  uint32_t interval = m_dwUdtlossDataRequestInterval, rtt = m_dwRTT;
  if (m_dwScanStartTick == 0) m_dwScanStartTick = now;
  uint32_t cap = 100;
  // For the first 2000 ms the RTT part of the scan period is capped at 100 ms; after that
  // m_bScanWarm latches and the cap becomes the request interval, at most 200. With a scan time of
  // 30 and an RTT of 250, the period goes from 100 to 200 when the interval is 300.
  if (m_bScanWarm || now - m_dwScanStartTick >= 2000) {
    m_bScanWarm = 1;
    m_dwScanStartTick = now;
    cap = Min32(interval, 200);
  }
  uint32_t scanTime = m_dwResendScanTime;
  uint32_t period = scanTime ? Max32(scanTime, Min32(rtt + 10, cap)) : 50;
  if (m_dwLastScanTick == 0) m_dwLastScanTick = now;
  if (now - m_dwLastScanTick < period) {
    // The loss pass keeps its own clock, so it has to be offered a turn even when no scan is due.
    CheckLossRateAndChnClear(now);
    return;
  }
  m_dwLastScanTick = now;
  uint32_t timeDelta = m_dwResendTimeDelta;
  // Minimum time between repeats for the same gap. A configured delta of 50 with an RTT of 80
  // gives 90; without one, an RTT of 80 and an interval of 300 give 300.
  uint32_t reqDelta =
      timeDelta ? Max32(rtt + 10, timeDelta) : Max32(Min32(rtt, interval), Min32(interval, 400));
  const uint32_t mode = m_dwMode;
  std::map<tagInPktKey, std::vector<uint32_t>> req;
  for (auto& kv : m_mapUinInPkt) {
    // Tested again for each buffer; when the gate closes midway, what has been collected is still
    // sent below.
    if (!ResendGateOpen()) break;
    if ((mode & kModeAudioDirect) && kv.first.bySubType == kUDTSubTypeAudio) continue;
    tagUinDataInfo* info = FindInfo(kv.first.llAccount);
    if (!info) {
      RLOG(UDT_LOG_ERROR, "There should not reach unless before close!");
      break;
    }
    uint32_t jitterCap = (mode & kModeSmall) ? m_dwFirstReGetTime.load() : 1200;
    // The spread is raised to the next multiple of 50, so 0 gives 50, 100 gives 150 and 120 gives
    // 150. It is then capped and averaged with the old value: 100 and 150 make 125.
    uint32_t newJitter = Min32(50 * ((info->dwDownMax - info->dwDownMin + 50) / 50), jitterCap);
    info->dwDownJitter = info->dwDownJitter / 2 + newJitter / 2;
    RLOG(UDT_LOG_VERBOSE, "DownJitter is %u, DownMax:%u, DownMin:%u, NewDownJitter:%u ", info->dwDownJitter,
         info->dwDownMax, info->dwDownMin, newJitter);
    tagUinDataBuf& buf = kv.second;
    std::vector<uint32_t> list;
    // Only a packet with a gap before it can need a request, and a buffer whose walks found none
    // since its last scan has no such packet.
    if (buf.bMayHaveGap) {
      bool seen = false;
      for (auto& pk : buf.mapPkg) {
        if (pk.second.byPreLost == 0) continue;
        seen = true;
        uint32_t notNeed = 0;
        if (IsNotNeedResend(pk.second, notNeed)) continue;
        CheckLostGap(pk.second, now, *info, reqDelta, list, buf, notNeed);
        if (list.size() >= kReqListMax)
          RLOG(UDT_LOG_ERROR, "lossSeqVector subtype %1d size %zu is larger than 100", kv.first.bySubType,
               list.size());
        // One packet adds at most 30 numbers, because CheckLostGap cuts larger gaps, so stopping
        // at 31 keeps a buffer's list to 60 or fewer.
        if (list.size() >= kReqListStop) break;
      }
      // Cleared only after a full pass without a gap; the early break above implies seen is true,
      // so the flag survives it.
      if (!seen) buf.bMayHaveGap = 0;
    }
    for (auto it = buf.mapOutPkg.begin(); it != buf.mapOutPkg.end();) {
      // Packets behind the output timeline can no longer benefit from a repair and are dropped
      // here. The remaining ones still have their gaps requested, with nothing held back for FEC.
      if (it->second.dwOutTS < info->dwTimelineOut) {
        it = buf.mapOutPkg.erase(it);
        buf.bOutChanged = 1;
        continue;
      }
      if (list.size() <= kReqListStop - 1) CheckLostGap(it->second, now, *info, reqDelta, list, buf, 0);
      ++it;
    }
    if (!list.empty()) req[kv.first].swap(list);
  }
  RequestLossPacket(req);
  CheckLossRateAndChnClear(now);
}

// Speed mode only: returns true when no request should go out for the gap, otherwise sets notNeed
// to how many of the missing packets are left to FEC. CheckLostGap requests from the oldest number
// upward, so the ones held back are those nearest to p.
bool CDWKUdtRecv::IsNotNeedResend(tagDataPacket& p, uint32_t& notNeed) {
  if (!(m_dwMode & kModeSpeed)) return false;
  notNeed = 0;
  bool canFec = false;
  // FEC is considered only if the frame has more FEC packets than it has lost so far.
  if (p.byPreLost > 0 && p.byFecN > 0 && p.byFecN > p.byFrmLost) {
    uint32_t x;
    // The gap reaches back into an earlier frame, which this frame's FEC cannot repair. With 5
    // lost, 1 of them in this frame, and 2 FEC packets, notNeed is 1 and the other 4 are
    // requested.
    if (p.byPreLost > p.byFrmLost) {
      notNeed = p.byFrmLost;
      x = p.byFrmLost;
      RLOG(UDT_LOG_DEBUG,
           "resend: subtype %1d pkg lost %d frmlost %d need resend - %d, seq %d gidx %d fidx %d pidx %d ft "
           "%d PkgN %d "
           "fecN %d reqCnt %d",
           p.bySubType, p.byPreLost, p.byFrmLost, p.byPreLost - p.byFrmLost, static_cast<int>(p.dwSenerSeq),
           p.byGopIdx, p.byFrmIdx, p.byPkgIdx, p.byFT, p.byTotalPkgCnt, p.byFecN, p.wReqCnt);
    } else {
      x = p.byPreLost;
      RLOG(UDT_LOG_VERBOSE,
           "not resend fec: subtype %1d pkg lost %d frmlost %d don't need resend, seq %d gidx %d fidx %d "
           "pidx %d ft %d "
           "PkgN %d fecN %d reqCnt %d",
           p.bySubType, p.byPreLost, p.byFrmLost, static_cast<int>(p.dwSenerSeq), p.byGopIdx, p.byFrmIdx,
           p.byPkgIdx, p.byFT, p.byTotalPkgCnt, p.byFecN, p.wReqCnt);
    }
    // x is the loss inside this frame. With 3 lost, all in the frame, and 4 FEC packets, 2 are
    // left to FEC and 1 is requested; from 5 on nothing is held back.
    if (x == 2 || x == 4) {
      notNeed = 1;
    } else if (x == 3) {
      notNeed = 2;
    } else if (x >= 5) {
      notNeed = 0;
    }
    // A gap is left wholly to FEC only when it is a single packet of this same frame.
    canFec = p.byPreLost <= p.byFrmLost && x < 2;
  }
  uint32_t maxCnt = m_dwMaxResendCnt;
  if (canFec || p.wReqCnt >= maxCnt) {
    RLOG(UDT_LOG_DEBUG,
         "not resend: subtype %1d preLost %2d curSeq %5d ft %1d fidx %2d gidx %2d pidx %d PkgIdxLeft %2d "
         "FrmLoss %2d "
         "FecNum %1d ReqCnt %2d MaxReqCnt %2d CanFecRecov %1d",
         p.bySubType, p.byPreLost, static_cast<int>(p.dwSenerSeq), p.byFT, p.byFrmIdx, p.byGopIdx, p.byPkgIdx,
         p.wPkgIdxLeft, p.byFrmLost, p.byFecN, p.wReqCnt, static_cast<int>(maxCnt), canFec ? 1 : 0);
    return true;
  }
  return false;
}

void CDWKUdtRecv::CheckLostGap(tagDataPacket& p, uint32_t now, tagUinDataInfo& info, uint32_t reqDelta,
                               std::vector<uint32_t>& list, tagUinDataBuf& buf, uint32_t notNeed) {
  if (p.byPreLost == 0) return;
  // While the packet is younger than the jitter estimate its gap may be mere reordering, so only
  // the first m_dwFirstReqLimit requests are allowed.
  if (now - p.dwRecvTick <= info.dwDownJitter && p.wReqCnt >= m_dwFirstReqLimit) return;
  // Already due on the output timeline, so a resent packet would come too late.
  if (p.dwOutTS <= info.dwTimelineOut) return;
  // The spacing applies once wReqCnt exceeds the limit: with a limit of 1, the first two requests
  // are not held back and the third has to wait reqDelta.
  if (now - p.dwLastReqTick < reqDelta && p.wReqCnt > m_dwCntOfCtrlReqTimeDelta) return;
  uint32_t preLost = p.byPreLost;
  if (preLost >= 31) {
    // A gap of 31 or more is cut to the packets just before p: its index in the frame if that is 9
    // to 30, else 10. A gap of 80 at index 12 asks for 12.
    preLost = (p.byPkgIdx >= 9 && p.byPkgIdx <= 30) ? p.byPkgIdx : 10;
    RLOG(UDT_LOG_INFO,
         "request, lost %d is too big, something is wrong, subtype %1d seq %5d cPkgIdx %d uin %" PRIu64,
         p.byPreLost, p.bySubType, static_cast<int>(p.dwSenerSeq), p.byPkgIdx, p.llAccount);
  }
  const uint32_t maxCnt = m_dwMaxResendCnt;
  RLOG(UDT_LOG_DEBUG,
       "request: subtype %1d preLost %2d notresend %1d LostStartSeq %5d curSeq %5d pkgN %2d fecN %2d ft %1d "
       "fidx %2d "
       "gidx %2d PkgIdxLeft %2d ReqCnt %2d MaxReqCnt %2d ReqTimeDelta %u",
       p.bySubType, static_cast<int>(preLost), static_cast<int>(notNeed),
       static_cast<int>(p.dwSenerSeq - preLost), static_cast<int>(p.dwSenerSeq), p.byTotalPkgCnt, p.byFecN,
       p.byFT, p.byFrmIdx, p.byGopIdx, p.wPkgIdxLeft, p.wReqCnt, static_cast<int>(maxCnt), reqDelta);
  if (notNeed > preLost) {
    RLOG(UDT_LOG_ERROR, "subtype %d preLost %d dwNotNeedResendNum %d error! uin %" PRIu64, p.bySubType,
         static_cast<int>(preLost), static_cast<int>(notNeed), p.llAccount);
    notNeed = 0;
  }
  if (notNeed == preLost) {
    p.wReqCnt += 1;
    p.dwLastReqTick = now;
    return;
  }
  // looked guards the verdict below: if a full list stops the loop before its first turn, allAtMax
  // would still be true without a single number having been checked.
  bool looked = false, anyNew = false, allAtMax = true;
  uint32_t seq = p.dwSenerSeq - preLost;
  for (uint32_t i = 0; i < preLost - notNeed && list.size() < kReqListMax; ++i, ++seq) {
    looked = true;
    uint32_t cnt = buf.stDownRst.GetReqCnt(seq);
    // 0xFFFFFFFF means there is no count for this number, and it is handled as a first request.
    if (cnt != 0xFFFFFFFFu) {
      if (cnt < maxCnt) {
        list.push_back(seq);
        buf.stDownRst.RequestPkg(seq, info.dwMaxDownSeq);
        // Counts the request just made, so a number that has now reached the limit does not clear
        // allAtMax.
        ++cnt;
      }
      if (cnt < maxCnt) allAtMax = false;
    } else {
      anyNew = true;
      if (maxCnt) {
        list.push_back(seq);
        buf.stDownRst.RequestPkg(seq, info.dwMaxDownSeq);
      }
    }
  }
  if (looked && !anyNew && allAtMax) {
    // Once the numbers looked at have used up their requests, the packet itself is marked as
    // exhausted, which makes IsNotNeedResend skip it in speed mode.
    p.wReqCnt = static_cast<uint16_t>(maxCnt);
  } else {
    p.wReqCnt += 1;
  }
  p.dwLastReqTick = now;
}

// Flattens the lists into records and passes them to the callback in one event. The length
// argument is the number of records, not bytes, and the array is local, so the pointer is valid
// only during the call.
void CDWKUdtRecv::RequestLossPacket(const std::map<tagInPktKey, std::vector<uint32_t>>& req) {
  if (!m_bEnableReGetPkg || req.empty()) return;
  std::vector<tagLossReqInfo> records;
  for (const auto& kv : req) {
    for (uint32_t seq : kv.second)
      records.push_back(tagLossReqInfo{kv.first.llAccount, kv.first.bySubType, seq, 0});
  }
  if (records.empty() || !m_pCallBack) return;
  m_pCallBack->UdtRecvHandleEvent(kUDTRecvEventLossRequest, reinterpret_cast<uint8_t*>(records.data()),
                                  static_cast<uint32_t>(records.size()), 1, 1);
}

// Sweeps for requests that went unanswered, at most once per kReqFailSweepMs; the first call only
// starts the clock.
void CDWKUdtRecv::CheckPkgRequestFail(uint32_t now) {
  if (m_dwLastReqFailCheck == 0) {
    m_dwLastReqFailCheck = now;
    return;
  }
  if (now - m_dwLastReqFailCheck < kReqFailSweepMs) return;
  m_dwLastReqFailCheck = now;
  // Leaves 20 ms beyond the larger of the timeline delta and the RTT, but at least a second: 1200
  // gives 1220, 300 gives 1000.
  uint32_t timeout = Max32(Max32(m_dwTimelineDeltaMax, m_dwRTT) + 20, 1000);
  for (auto& kv : m_mapUinInPkt) {
    uint32_t n = kv.second.stDownRst.CheckTimeout(timeout);
    if (!n) continue;
    kv.second.dwTotalReqFail += n;
    RLOG(UDT_LOG_INFO, "CheckPkgRequestFail: subtype %1d curNum %3d totalNum %5d Uin %" PRIu64,
         kv.first.bySubType, static_cast<int>(n), static_cast<int>(kv.second.dwTotalReqFail),
         kv.first.llAccount);
  }
}

// Reports the down traffic since the previous call and then clears the counters, so each call
// starts a new period and two callers would split the figures between them.
void CDWKUdtRecv::GetDownPacketRecvInfo(uint32_t& total, uint32_t& real, uint32_t& bytes,
                                        uint32_t& firstIFrm) {
  VAutoLock guard(m_lockDown);
  // The signed difference turns a maximum behind the base into a total of 0, which the packet
  // count then raises, so total is never below real.
  int32_t span = static_cast<int32_t>(m_dwDownSeqMax - m_dwDownSeqBase);
  total = span > 0 ? static_cast<uint32_t>(span) : 0;
  if (total < m_dwDownPkgCnt) total = m_dwDownPkgCnt;
  real = m_dwDownPkgCnt;
  bytes = m_dwDownPkgBytes;
  firstIFrm = m_dwFirstIFrmInfo;
  uint32_t cur = 0;
  if (total && total >= real) {
    // In units of 1/10000: 190 of 200 packets received gives 500, or 5%. The 64-bit product avoids
    // overflow on large counts.
    uint32_t loss = static_cast<uint32_t>(static_cast<uint64_t>(total - real) * 10000 / total);
    m_dwDownLoss = loss;
    if (loss) {
      if (loss < m_dwDownLossMin) m_dwDownLossMin = loss;
      if (loss > m_dwDownLossMax) m_dwDownLossMax = loss;
      m_dwDownLossAcc += loss;
      m_dwDownLossAccCnt += 1;
    }
    cur = loss;
  }
  // A period without packets reports 0 here, while m_dwDownLoss keeps its previous value for
  // ResendGateOpen.
  m_dwDownLossCur = cur;
  m_dwDownPkgCnt = m_dwDownPkgBytes = 0;
  m_dwDownSeqBase = m_dwDownSeqMax = 0;
  if (total != real) {
    RLOG(UDT_LOG_INFO, "UDTR CalcDownLoss Total:%6u Real:%6u LossRate:%5u m_dwMinLossOfResend:%4u", total,
         real, cur, m_dwMinLossOfResend.load());
  }
}

// Adds each buffer's flow statistics to the totals that InternalUDTCalcRecvLoss consumes, then
// removes idle buffers. The first call only starts the clock.
void CDWKUdtRecv::CheckLossRateAndChnClear(uint32_t now) {
  if (m_dwLastLossCheckTick == 0) {
    m_dwLastLossCheckTick = now;
    return;
  }
  if (now - m_dwLastLossCheckTick <= kLossPassMs) return;
  m_dwLastLossCheckTick = now;
  m_dwLossRounds += 1;
  for (auto& kv : m_mapUinInPkt) {
    tagUinDataBuf& buf = kv.second;
    buf.stFlowStat.UpdateStat();
    // In the first two passes non-audio buffers do not use the expected count; their total is the
    // received packets plus those counted lost at output, and both sources are then reset.
    if (kv.first.bySubType == kUDTSubTypeAudio || m_dwLossRounds >= 3) {
      m_dwTotalPkg += buf.stFlowStat.dwLastExpected;
      m_dwRealPkg += buf.stFlowStat.dwLastRecv;
      m_dwLossTimes += buf.stFlowStat.dwLastGaps;
    } else {
      m_dwTotalPkg += buf.stFlowStat.dwLastRecv + buf.dwOutLostNum;
      m_dwRealPkg += buf.stFlowStat.dwLastRecv;
      m_dwLossTimes += buf.stFlowStat.dwLastGaps;
      buf.dwOutLostNum = 0;
      buf.stFlowStat.Reset();
    }
  }
  for (auto it = m_mapUinInPkt.begin(); it != m_mapUinInPkt.end();) {
    // Taken before RemoveBuffer, which gets the current iterator and may invalidate it.
    auto next = std::next(it);
    tagUinDataBuf& buf = it->second;
    if (now - buf.dwLastRecvTick >= kIdleChannelMs && buf.mapPkg.empty()) {
      tagUinDataInfo* info = FindInfo(it->first.llAccount);
      // An idle, empty buffer goes only while its user's timeline was calculated within the last
      // 999 ms; if that has stopped as well, the buffer stays.
      if (info && info->dwLastCalcTick && now - info->dwLastCalcTick <= kIdleClockStepMs) {
        m_dwChnClearCnt += 1;
        RemoveBuffer(it, true);
      }
    }
    it = next;
  }
}

// Closes a loss period: turns the accumulated totals into published results and clears them. With
// 1000 expected and 970 received the rate is 300, in units of 1/10000. The loss mode is the
// average gap length times 100, so 30 packets lost in 20 gaps give 150.
void CDWKUdtRecv::InternalUDTCalcRecvLoss() {
  uint32_t total = m_dwTotalPkg, real = m_dwRealPkg;
  // A repeat counted twice can make real exceed total; that period then shows no loss.
  uint32_t lost = total > real ? total - real : 0;
  uint32_t rate = total ? static_cast<uint32_t>(static_cast<uint64_t>(lost) * 10000 / total) : 0;
  uint32_t lossMode =
      m_dwLossTimes ? static_cast<uint32_t>(static_cast<uint64_t>(lost) * 100 / m_dwLossTimes) : 0;
  m_dwRecvTotal = total;
  m_dwRecvReal = real;
  m_dwRecvLossRate = rate;
  m_dwRecvLossMode = lossMode;
  uint32_t times = m_dwLossTimes;
  m_dwTotalPkg = m_dwRealPkg = m_dwLossTimes = 0;
  if (total != real) {
    RLOG(UDT_LOG_INFO, "UDTR CalcRecvLoss Total:%u Real:%u LossRate:%u LossMode:%u LossTimes %d", total, real,
         rate, lossMode, static_cast<int>(times));
  }
}

// Returns the last published results without computing or clearing, so repeated calls give the
// same figures until the next period closes.
void CDWKUdtRecv::UDTCalcRecvLoss(uint32_t& rate, uint32_t& total, uint32_t& real, uint32_t& mode) {
  rate = m_dwRecvLossRate;
  total = m_dwRecvTotal;
  real = m_dwRecvReal;
  mode = m_dwRecvLossMode;
}
