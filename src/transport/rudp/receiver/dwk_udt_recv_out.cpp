// The receiver's playout clocks and output (receiver's thread).
#include "transport/rudp/receiver/dwk_udt_recv.h"

#include <cinttypes>
#include "transport/rudp/receiver/dwk_udt_recv_internal.h"

using namespace udt_recv;

// Measures one packet's transit time and widens or narrows the account's ranges with it. The
// Timeline pair takes all packets and feeds CalcTimelineOut; the Down pair skips resent ones.
// operator[] creates the account's record if there is none yet, so callers need not register the
// account first.
void CDWKUdtRecv::CalcTimelineMaxMin(tagDataPacket& p, uint8_t resent) {
  tagUinDataInfo& info = m_mapUinDataInfo[p.llAccount];
  const uint32_t R = m_dwCalcTimelineChangeRange, S = m_dwCalcTimelineChangValue, D = m_dwDownChangeRange;
  // Flipping the top bit adds 2^31, which keeps the result near the middle of the unsigned range
  // even when the sender's clock is ahead. With tick 1000 and stamp 1500 the result is 2147483148,
  // whereas a plain subtraction would wrap to 4294966796 and look like a huge delay.
  uint32_t tl = (VGetTickCount() ^ 0x80000000u) - p.dwTimeStamp;
  // A lower transit becomes the minimum at once, while a rise is followed in steps of S, and just
  // when the packet lies more than R above. A few slow packets therefore barely move the floor,
  // but a lasting shift is tracked.
  if (tl < info.dwTimelineMin) {
    info.dwTimelineMin = tl;
  } else if (tl > info.dwTimelineMin + R) {
    info.dwTimelineMin += S;
  }
  if (!resent) {
    if (tl < info.dwDownMin) {
      info.dwDownMin = tl;
    } else if (tl > info.dwDownMin + D) {
      info.dwDownMin += S;
    }
  }
  // One-shot restart of both maxima: state 1 is consumed here and becomes 2, the state in which
  // CalcTimelineOut may correct the clock's speed for accounts with video. If this packet has
  // itself just set the minimum, the maximum is placed m_dwResetTimelineValue above it so that the
  // spread is not zero.
  if (info.dwVidResetTimelineMin == 1) {
    RLOG(UDT_LOG_ERROR,
         "Reset_TimelineMax: subtype %1d seq %5d %5d oldmin %u oldmax %u dwTimeLine %u delta %d", p.bySubType,
         static_cast<int>(p.dwSenerSeq), static_cast<int>(p.dwSeq), info.dwTimelineMin, info.dwTimelineMax,
         tl, static_cast<int>(info.dwTimelineMax - info.dwTimelineMin));
    info.dwTimelineMax = tl > info.dwTimelineMin ? tl : info.dwTimelineMin + m_dwResetTimelineValue;
    info.dwDownMax = info.dwDownMin + 100;
    info.dwVidResetTimelineMin = 2;
  }
  // Zero means that a candidate is unset, so the first packet seeds both. They must hold a value
  // before the comparisons below, or that packet would be measured against zero and seem an
  // enormous jump.
  if (!info.dwSubMax) info.dwSubMax = tl;
  if (!info.dwMaxCand) info.dwMaxCand = tl;
  if (tl <= info.dwTimelineMax) {
    // The maximum decays by S per packet when the transit is more than R below it, mirroring the
    // slow rise of the minimum.
    if (tl + R < info.dwTimelineMax) info.dwTimelineMax -= S;
  } else {
    uint32_t now2 = VGetTickCount();
    uint32_t oldMax = info.dwTimelineMax;
    // The transit exceeds the current maximum but not the highest candidate seen, so that height
    // has been reached before and is accepted without a size check.
    if (tl <= info.dwMaxCand) {
      if (tl > info.dwSubMax) {
        RLOG(UDT_LOG_VERBOSE,
             "UpdateTimelineSubMaxValue subtype:%u Uin:%" PRIu64 "   newSubMax:%u  oldSubMax:%u delta:%u",
             p.bySubType, p.llAccount, tl, info.dwSubMax, tl - info.dwSubMax);
        info.dwSubMax = tl;
      } else {
        RLOG(UDT_LOG_VERBOSE,
             "UpdateTimelineMax subtype:%u Uin:%" PRIu64
             " newTimeLineMax:%u  oldTimeLineMax:%u delta:%u  "
             "oldSubMax:%u",
             p.bySubType, p.llAccount, tl, oldMax, tl - oldMax, info.dwSubMax);
      }
      info.dwTimelineMax = tl;
    } else {
      // A new highest transit is judged by how far it exceeds the previous candidate. Up to 1000
      // ms it becomes the maximum directly; beyond that it must stay within half the current
      // spread. With a spread of 3000 the threshold is 1500, so an excess of 1200 is accepted and
      // one of 1600 is not.
      uint32_t d = tl - info.dwMaxCand;
      uint32_t oldCand = info.dwMaxCand;
      RLOG(UDT_LOG_VERBOSE,
           "UpdateTimelineMaxValue subtype:%u Uin:%" PRIu64
           " newMax:%u  oldMax=newSubMax:%u delta:%u  oldSubMax:%u",
           p.bySubType, p.llAccount, tl, oldCand, d, info.dwSubMax);
      info.dwSubMax = oldCand;
      info.dwMaxCand = tl;
      if (d <= 1000) {
        info.dwTimelineMax = tl;
      } else {
        uint32_t thresh =
            static_cast<uint32_t>(static_cast<float>(info.dwTimelineMax - info.dwTimelineMin) * 0.5f);
        // Because d is already above 1000 here, a threshold raised to 1000 rejects it. Half the
        // spread thus matters just when the spread is over 2000.
        if (thresh <= 1000) thresh = 1000;
        if (d <= thresh) {
          info.dwTimelineMax = tl;
        } else {
          // A rejected outlier lifts the maximum no further than the old candidate, so one stray
          // packet cannot inflate the buffer target. It stays in dwMaxCand, though, and a second
          // transit that high passes through the branch above unless the candidates have restarted
          // meanwhile.
          info.dwTimelineMax = oldCand;
          RLOG(UDT_LOG_INFO,
               "UpdateTimelineMax subtype:%u Uin:%" PRIu64
               " maybeBigValue subMax:%u Max:%u MaxAdd:%u "
               "curBigThresh:%u  "
               "curTraget:%u  ",
               p.bySubType, p.llAccount, info.dwSubMax, tl, d, thresh, info.dwTarget);
        }
      }
    }
    // This part runs just for packets above the old maximum, so the 5 s restart happens on the
    // first such packet after the interval, not on a timer.
    info.dwLastMaxUpdTick = now2;
    // The candidates restart from the maximum every 5 s.
    if (info.dwLastMaxResetTick == 0) {
      info.dwLastMaxResetTick = now2;
    } else if (now2 - info.dwLastMaxResetTick >= 5000) {
      RLOG(UDT_LOG_INFO,
           "Reset TimelineMax_SubMaxValue subtype:%u Uin:%" PRIu64
           " oldMax:%u oldSubMax:%u newMax=newSubMax:%u "
           "ResetTimeDelta:%u",
           p.bySubType, p.llAccount, info.dwMaxCand, info.dwSubMax, info.dwTimelineMax,
           now2 - info.dwLastMaxResetTick);
      info.dwLastMaxUpdTick = info.dwLastMaxResetTick = now2;
      info.dwMaxCand = info.dwSubMax = info.dwTimelineMax;
    }
    RLOG(UDT_LOG_DEBUG,
         "AdjustLimit Max: SubType %1u Old-TimelineMax %u dwTimeLine %u Delta %4d new-Max-Min %d Seq %5d %5d "
         "UIN %" PRIu64,
         p.bySubType, oldMax, tl, static_cast<int>(tl - oldMax),
         static_cast<int>(info.dwTimelineMax - info.dwTimelineMin), static_cast<int>(p.dwSenerSeq),
         static_cast<int>(p.dwSeq), p.llAccount);
  }
  // The same tracking for the Down pair, again without resent packets, whose transit would include
  // the time spent on the retransmission.
  if (!resent) {
    if (tl > info.dwDownMax) {
      info.dwDownMax = tl;
    } else if (tl + D < info.dwDownMax) {
      info.dwDownMax -= S;
    }
  }
  // Newest output stamp received for the account. CalcTimelineOut subtracts the playout clock from
  // it to learn how much media is buffered.
  if (p.dwOutTS > info.dwMaxTimeStamp) info.dwMaxTimeStamp = p.dwOutTS;
}

// The clocks advance before any buffer is drained, because the output methods release packets by
// comparing their stamps with dwTimelineOut. Draining first would test them against the previous
// round's clock.
void CDWKUdtRecv::OutPacket() {
  if (m_dwRoomLogicState == kUDTRecvRoomStateIn) {
    for (auto& kv : m_mapUinDataInfo) CalcTimelineOut(kv.first, kv.second);
  }
  for (auto& kv : m_mapUinInPkt) {
    if (kv.first.bySubType == kUDTSubTypeAudio) {
      OutPacketAudio(kv.first, kv.second);
    } else {
      OutPacketVideo(kv.first, kv.second);
    }
  }
}

// Advances the account's playout clock by the elapsed time plus a small correction that steers the
// buffered length towards a target. A clock of zero means not started; the first audio or video
// packet to be output starts it.
void CDWKUdtRecv::CalcTimelineOut(uint64_t uin, tagUinDataInfo& info) {
  if (!info.dwTimelineOut) return;
  uint32_t now = VGetTickCount();
  if (!info.dwLastCalcTick) {
    info.dwLastCalcTick = now;
    return;
  }
  uint32_t diff = now - info.dwLastCalcTick;
  // Rounds shorter than 12 ms are skipped without touching dwLastCalcTick, so their time is not
  // lost but added to the next round. Longer rounds also keep the integer divisions below from
  // rounding to zero: with a factor of 10, 5 ms would give no correction and 12 ms gives 1.
  if (diff < 12) return;
  if (diff > 300) {
    RLOG(UDT_LOG_INFO,
         "CalcTimelineOut tick diff %d is too big, maybe thread has been cap, bDropFlag %d, "
         "dwDropTimelineOut %u, "
         "dwDropFindInDeliver %u, uin %" PRIu64,
         static_cast<int>(diff), 0, 0u, 0u, uin);
  }
  const uint32_t mode = m_dwMode;
  const uint32_t downLoss = m_dwDownLoss;
  const bool small = (mode & kModeSmall) != 0;
  const bool speed = (mode & kModeSpeed) != 0;
  const uint32_t spread = info.dwTimelineMax - info.dwTimelineMin;
  // A non-zero extra wait was set by the output methods after a loss, and is recomputed here from
  // the current loss rate. With a loss factor of 2000, a scale of 100 and m_dwDownLoss at 5000 it
  // is (2 + 1) * 100 = 300. In small mode a loss above 500 uses a fixed 200 or 300 instead.
  if (info.dwExWaitTick) {
    uint32_t lf = m_dwBufExWaitLossFactor;
    uint32_t q = lf ? downLoss / lf : 0;
    uint32_t wait = (q + 1) * m_dwBufExWaitScaleFactor;
    uint32_t add = 0;
    if (small) {
      add = spread >= 500 ? 300 : spread >= 400 ? 200 : 0;
      if (downLoss <= 500) {
        wait += add;
      } else {
        wait = downLoss > 2000 ? 300 : 200;
        add = 0;
      }
    }
    info.dwExWaitTick = wait;
    RLOG(UDT_LOG_VERBOSE,
         "dwExWaitTick=%u dwExWaitTickAdd:%u m_dwDownLoss:%u  dwTargetValue:%u LossFactor:%u ScaleFactor:%u",
         wait, add, downLoss, info.dwTarget, lf, m_dwBufExWaitScaleFactor.load());
  }
  info.dwLastCalcTick = now;
  const uint32_t delta = m_dwTimelineDelta, deltaMax = m_dwTimelineDeltaMax;
  // m_dwBufJitterFactor counts in tenths: a spread of 200 with factor 15 gives 300 before the
  // extra wait is added.
  uint32_t target = spread * m_dwBufJitterFactor / 10 + info.dwExWaitTick;
  if (target < delta) target = delta;
  // In small mode the ceiling grows by the extra wait, so that the wait is not clipped away when
  // the target already sits at the maximum.
  uint32_t cap = deltaMax + (small ? info.dwExWaitTick : 0);
  if (target > cap) target = cap;
  // The signed difference makes a clock that has run past the newest packet count as an empty
  // buffer instead of a gigantic one.
  int32_t len = static_cast<int32_t>(info.dwMaxTimeStamp - info.dwTimelineOut);
  uint32_t dataLen = len > 0 ? static_cast<uint32_t>(len) : 0;
  uint32_t smallBand;
  if (speed) {
    // Speed mode replaces the jitter target completely, so neither the jitter factor nor the extra
    // wait counts here. The limits have to be applied again for the new value.
    target = (mode & kModeFullSpread) ? spread : spread / 2;
    if (target < delta) target = delta;
    if (target > deltaMax) target = deltaMax;
    smallBand = m_dwBufExtSmallDelta;
  } else if (!small) {
    // The tolerance is three tenths of the target but at least 100: a target of 300 gives 100, and
    // one of 400 gives 120.
    smallBand = target * 3 < 1010 ? 100 : target * 3 / 10;
  } else {
    smallBand = m_dwBufExtSmallDelta;
  }
  int32_t step = 0;
  // Until the maximum has been restarted for an account with video, step stays 0 and the clock
  // runs at real time, since the spread behind the target is not settled yet.
  if (info.dwVidResetTimelineMin == 2 || info.dwHasVideo == 0) {
    const uint32_t normal = m_dwNormalDelay;
    uint32_t big = Max32(m_dwBufExtBigDelta + target, normal);
    if (dataLen > big) {
      step = 1;
    } else {
      uint32_t smallLimit = Max32(smallBand + target, normal);
      if (dataLen > smallLimit) {
        // Between the target and the limits the clock is left alone, which stops it from swinging
        // between fast and slow. With a target of 400, a band of 120 and lower values for the
        // other limits, 600 buffered speeds up, 450 holds and 350 slows down.
        step = 1;
      } else if (dataLen >= target) {
        step = 0;
      } else {
        step = speed ? -2 : -1;
      }
    }
  }
  // The correction is proportional to diff, so after a pause of more than a second it would turn
  // into a visible jump. The clock then just catches up with the elapsed time.
  if (diff >= 1001) step = 0;
  const uint32_t clockBefore = info.dwTimelineOut;
  const uint32_t limit = speed ? 1000 : 15000;
  uint32_t thresh = speed ? 1000 : 5000;
  // Looks for a hole in the stamps that the clock would otherwise have to play through in real
  // time. Outside speed mode, with the clock at 10000, the newest stamp at 26000 and the oldest
  // buffered one at 24000, the clock moves straight to 24000.
  bool far = info.dwMaxTimeStamp > info.dwTimelineOut + limit;
  // After a long spell without data, 6000 ahead is enough to look for a jump, and the gap that
  // counts as one drops to 1000.
  bool stallJump = info.bJumpCheck && info.dwMaxTimeStamp > info.dwTimelineOut + 6000;
  if (far || stallJump) {
    if (stallJump) thresh = 1000;
    uint32_t to = FindTimeStampJump(uin, info.dwTimelineOut, thresh);
    // The check is used up whether or not a jump was found; another spell without data has to set
    // it again.
    info.bJumpCheck = 0;
    if (to) info.dwTimelineOut = to;
  }
  bool realTime = false;
  // Uses the clock from before a possible jump, so the round is judged by whether data was ahead
  // when it began. A spell of more than 50 empty rounds arms bJumpCheck, which takes effect in the
  // next round because the test above has already run.
  if (clockBefore < info.dwMaxTimeStamp) {
    if (info.dwNoDataCnt > 50) info.bJumpCheck = 1;
    info.dwNoDataCnt = 0;
  } else {
    info.dwNoDataCnt += 1;
    // The first two empty rounds still apply the correction; from the third on the clock runs at
    // plain real time.
    realTime = info.dwNoDataCnt > 2;
  }
  if (realTime) {
    info.dwTimelineOut += diff;
  } else {
    int32_t adj = 0;
    // Slowing scales with step, speeding up depends just on dwFFactor. For 20 ms elapsed, step -2
    // and slow factor 10 give -4, so the clock gains 16; a positive step with dwFFactor 4 gives
    // +5, so it gains 25. A zero factor switches that correction off.
    if (step <= 0) {
      int32_t slow = static_cast<int32_t>(m_dwBufSlowFactor.load());
      adj = slow ? step * static_cast<int32_t>(diff) / slow : 0;
    } else {
      adj = info.dwFFactor ? static_cast<int32_t>(diff / info.dwFFactor) : 0;
    }
    info.dwTimelineOut += diff + static_cast<uint32_t>(adj);
  }
  // Kept for UpdateSnapshot and the output logs; the next round computes both afresh.
  info.dwTarget = target;
  info.dwDataLen = dataLen;
  const bool loud = TakeLogFlag(info.dwLogFlag, kLogFlagTimeline);
  if (loud || step != 0) {
    RLOG(loud ? UDT_LOG_ERROR : UDT_LOG_VERBOSE,
         "TimelineOut:%u TickDiff:%u Step:%d FFactor:%u ExWaitTick:%u Target:%u DataLen:%u ExtBig:%u "
         "ExtSmall:%u "
         "TLDMax:%u TinyID:%" PRIu64,
         info.dwTimelineOut, diff, static_cast<int>(step), info.dwFFactor, info.dwExWaitTick, target, dataLen,
         m_dwBufExtBigDelta.load(), smallBand, deltaMax, uin);
  }
}

// Returns the smallest front stamp among the account's buffers if it lies more than threshold past
// the clock, else 0. One stream with a packet near the clock is enough to prevent a jump, so its
// media is not skipped. The walk relies on the map being ordered by account first, then subtype.
uint32_t CDWKUdtRecv::FindTimeStampJump(uint64_t uin, uint32_t timelineOut, uint32_t threshold) {
  bool found = false;
  uint32_t minTs = 0;
  for (auto it = m_mapUinInPkt.lower_bound(tagInPktKey{uin, 0});
       it != m_mapUinInPkt.end() && it->first.llAccount == uin; ++it) {
    if (it->second.mapPkg.empty()) continue;
    uint32_t ts = it->second.mapPkg.begin()->second.dwOutTS;
    if (!found || ts < minTs) minTs = ts;
    found = true;
  }
  if (found && timelineOut + threshold < minTs) {
    RLOG(UDT_LOG_INFO,
         "FindTimeStampJump ullAcount:%" PRIu64 ", uTimelineOut:%u, uMinTimeStamp:%u, diff %d, JumThld %d",
         uin, timelineOut, minTs, static_cast<int>(minTs - timelineOut), static_cast<int>(threshold));
    return minTs;
  }
  return 0;
}

// Finds the stream that is started together with this one. Audio prefers the main video and falls
// back to the sub video; other subtypes, the small video among them, have no partner and get null.
tagUinDataBuf* CDWKUdtRecv::GetAVMapUinPair(uint64_t uin, uint32_t subtype) {
  if (subtype == kUDTSubTypeAudio) {
    tagUinDataBuf* main = FindBuf(uin, kUDTSubTypeMainVideo);
    return main ? main : FindBuf(uin, kUDTSubTypeSubVideo);
  }
  if (subtype == kUDTSubTypeMainVideo || subtype == kUDTSubTypeSubVideo)
    return FindBuf(uin, kUDTSubTypeAudio);
  return nullptr;
}

// Start-up gate: returns 1 while the stream must be held back and 0 once it may play. After
// bOutReady is set the first line answers at once, so the wait happens at the start and not per
// packet.
uint32_t CDWKUdtRecv::OutPutDelay(const tagInPktKey& key, tagUinDataBuf& buf) {
  if (buf.bOutReady) return 0;
  uint32_t now = VGetTickCount();
  uint32_t elapsed = buf.dwRecvFirstPkgTime ? now - buf.dwRecvFirstPkgTime : 0;
  if (buf.dwRecvFirstPkgTime && static_cast<int32_t>(now - buf.dwRecvFirstPkgTime) < 0) {
    // A tick behind the first packet's time makes the elapsed time meaningless, so the gate is
    // opened for the next call on rather than waiting on a wrapped value.
    buf.bOutReady = 1;
    RLOG(UDT_LOG_ERROR, "OutPutDelay, tick overturn happened! tick %d dwRecvFirstPkgTime %d",
         static_cast<int>(now), static_cast<int>(buf.dwRecvFirstPkgTime));
    elapsed = 0;
  }
  if (!buf.mapPkg.empty() && buf.dwRecvFirstPkgTime) {
    tagUinDataBuf* pair = GetAVMapUinPair(key.llAccount, key.bySubType);
    // Audio opens as soon as its video partner is open. Video opens when its front packet has byFT
    // 0, the I-frame type, and opens its audio partner with it, so both start from a picture that
    // does not depend on earlier ones.
    if (key.bySubType == kUDTSubTypeAudio) {
      if (pair && pair->bOutReady) buf.bPairReady = buf.bOutReady = 1;
    } else if (buf.mapPkg.begin()->second.byFT == 0) {
      buf.bPairReady = buf.bOutReady = 1;
      if (pair) pair->bPairReady = pair->bOutReady = 1;
    }
  }
  // Without a ready pair the hold ends after kOutWaitMs, or in small mode as soon as m_dwOutDelay
  // has passed, so a stream whose I-frame never arrives still gets played.
  if (elapsed < kOutWaitMs && !buf.bPairReady && (!(m_dwMode & kModeSmall) || elapsed <= m_dwOutDelay))
    return 1;
  buf.bOutReady = buf.bPairReady = 1;
  RLOG(UDT_LOG_ERROR, "Chn waiting for output is done, DelayTime %d GopCnt %d OutPutDelay",
       static_cast<int>(elapsed), static_cast<int>(buf.dwGopCnt));
  return 0;
}

// Hands out the audio packets that are due and returns their number. Sync offset and play delay
// are moved by at most one step before the loop and then stay fixed for all packets of this call.
uint32_t CDWKUdtRecv::OutPacketAudio(const tagInPktKey& key, tagUinDataBuf& buf) {
  uint32_t state = m_dwRoomLogicState;
  if (state != kUDTRecvRoomStateIn) {
    RLOG(UDT_LOG_ERROR, "OutPacketAudioNew RoomState:%u is Wrong!", state);
    return 0;
  }
  if (OutPutDelay(key, buf) || buf.mapPkg.empty()) return 0;
  tagUinDataInfo* pinfo = FindInfo(key.llAccount);
  if (!pinfo) return 0;
  tagUinDataInfo& info = *pinfo;
  CalcSyncDiff(buf, info);
  CalcAudioPlayDelay(buf);
  uint32_t now = VGetTickCount();
  // Audio and video of an account share this clock, so whichever is output first starts it at its
  // own front packet and the other one follows.
  if (!info.dwTimelineOut) {
    info.dwTimelineOut = buf.mapPkg.begin()->second.dwOutTS;
    info.dwLastCalcTick = now;
    RLOG(UDT_LOG_ERROR, "TimelineOut Init %u Uin:%" PRIu64 " OutPacketAudioNew", info.dwTimelineOut,
         key.llAccount);
  }
  const uint32_t mode = m_dwMode;
  const int32_t sync = (mode & kModeSpeed) ? 0 : buf.iCurSyncDiff;
  const uint32_t delay = buf.dwCurPlayDelay;
  tagUinDataBuf* pair = GetAVMapUinPair(key.llAccount, key.bySubType);
  const bool keepHeaders = ResendGateOpen();
  uint32_t count = 0;
  for (auto it = buf.mapPkg.begin(); it != buf.mapPkg.end();) {
    tagDataPacket& p = it->second;
    // Before the first audio output, packets older than the first video already played are
    // dropped, as their picture time has passed. With video started at 5000, audio stamped 4980 is
    // discarded and 5000 is kept.
    if (buf.dwLastOutSeq == 0xFFFFFFFF && pair && pair->dwFirstOutTS && p.dwOutTS < pair->dwFirstOutTS) {
      RLOG(UDT_LOG_ERROR, "Skip audio packet at beginning seq %u StartStamp:%u PacketStamp:%u", p.dwSenerSeq,
           pair->dwFirstOutTS, p.dwOutTS);
      Unhold(p);
      it = buf.mapPkg.erase(it);  // the front packet: its successor's gap is already final
      continue;
    }
    // Audio leaves early by the play delay and late by the sync offset. With the clock at 5000,
    // delay 80 and offset 20, stamp 5060 goes out and 5061 waits. A negative offset works through
    // unsigned wrap-around. With no callback the packets stay buffered.
    if (info.dwTimelineOut + delay < p.dwOutTS + static_cast<uint32_t>(sync) || !m_pCallBack) break;
    int32_t v = 0;
    uint32_t t0 = VGetTickCount();
    m_pCallBack->OnUDTRecvOutData(p.pData, &v);
    uint32_t took = VGetTickCount() - t0;
    if (took >= 101) RLOG(UDT_LOG_ERROR, "OutPacketAudioNew CallBack Take %u, more than 100ms", took);
    if (buf.dwLastOutSeq != 0xFFFFFFFF && p.dwSenerSeq - buf.dwLastOutSeq >= 2 && p.byPreLost == 0)
      RLOG(UDT_LOG_DEBUG, "PrePkgLost is Error! %u,%u", buf.dwLastOutSeq, p.dwSenerSeq);
    // The callback reports its own play delay through v, which starts at 0 in case it writes
    // nothing. CalcAudioPlayDelay then approaches this value gradually.
    buf.dwRecvPlayDelay = static_cast<uint32_t>(v);
    buf.dwOutLostNum += p.byPreLost;
    buf.dwTotalLoss += p.byPreLost;
    buf.stFlowStat.RecvData(p.dwSenerSeq);
    if (!buf.dwFirstOutTS || buf.dwLastOutSeq == 0xFFFFFFFF) buf.dwFirstOutTS = p.dwOutTS;
    buf.dwLastOutSeq = p.dwSenerSeq;
    // A gap before this packet turns on the extra wait and sets the speed-up factor;
    // CalcTimelineOut uses both in its next round. In small mode the wait is not lowered here:
    // with a loss of 5000 it becomes the larger of 6 * scale and the old value.
    if (p.byPreLost > 0) {
      uint32_t downLoss = m_dwDownLoss, scale = m_dwBufExWaitScaleFactor;
      if (!(mode & kModeSmall)) {
        info.dwExWaitTick = (downLoss / 2000 + 1) * scale;
      } else {
        info.dwExWaitTick = Max32(downLoss / 750 * scale, info.dwExWaitTick);
      }
      info.dwFFactor = m_dwBufFastFactor;
      RLOG(UDT_LOG_ERROR,
           "OutPacketAudioNew lost %d Packets Before %u ExWaitTick %u m_dwDownLoss100 %d, curDiffAV %d "
           "pkgListSize %zu",
           p.byPreLost, p.dwSenerSeq, info.dwExWaitTick, static_cast<int>(downLoss / 100), buf.iCurSyncDiff,
           buf.mapPkg.size());
    }
    const bool loud = TakeLogFlag(buf.dwLogFlag, kLogFlagOutput) || m_LogPrintFlag;
    RLOG(loud ? UDT_LOG_ERROR : UDT_LOG_VERBOSE,
         "OutPkt type:%d Seq:%u %u TLO:%u ME:%u DataLen:%u Jitter:%u Tickout:%u FT:%d GOP:%d FIdx:%d Data:%d "
         "Fec:%d "
         "AudDelay:%u RTS:%u Uin:%" PRIu64 " OutTick:%u Sync:%d %d TarSync:%d LMQO %d",
         key.bySubType, p.dwSenerSeq, p.dwSeq, info.dwTimelineOut, p.dwOutTS, info.dwDataLen,
         info.dwDownJitter, VGetTickCount() - p.dwRecvTick, p.byFT, p.byGopIdx, p.byFrmIdx, p.byTotalPkgCnt,
         p.byFecN, delay, p.dwRecvTick, key.llAccount, VGetTickCount(), sync, buf.iCurSyncDiff,
         buf.iTargetDiff, static_cast<int>(info.dwLinkMicQuickOut));
    // Runs while p is still whole: after this the data is released, the header moved to mapOutPkg
    // and the node erased, which ends the life of the reference.
    Unhold(p);
    if (keepHeaders) {
      p.ReleaseData();
      buf.mapOutPkg[p.dwSenerSeq] = std::move(p);
      buf.bOutChanged = 1;
    }
    it = buf.mapPkg.erase(it);  // always the front packet, which leaves the others' gaps as they are
    ++count;
  }
  return count;
}

// The video counterpart of OutPacketAudio. It has no play delay, keeps no sent headers in
// mapOutPkg, and can play the current GOP at once while dwLinkMicQuickOut is 1.
uint32_t CDWKUdtRecv::OutPacketVideo(const tagInPktKey& key, tagUinDataBuf& buf) {
  uint32_t state = m_dwRoomLogicState;
  if (state != kUDTRecvRoomStateIn) {
    RLOG(UDT_LOG_ERROR, "OutPacketVideoNew RoomState:%u is Wrong!", state);
    return 0;
  }
  if (OutPutDelay(key, buf) || buf.mapPkg.empty()) return 0;
  tagUinDataInfo* pinfo = FindInfo(key.llAccount);
  if (!pinfo) return 0;
  tagUinDataInfo& info = *pinfo;
  CalcSyncDiff(buf, info);
  uint32_t now = VGetTickCount();
  if (!info.dwTimelineOut) {
    info.dwTimelineOut = buf.mapPkg.begin()->second.dwOutTS;
    info.dwLastCalcTick = now;
    // Remembers the GOP that playback starts in, so the quick output below covers that GOP and
    // ends at the next one.
    info.dwCurGopIdx = buf.mapPkg.begin()->second.byGopIdx;
    RLOG(UDT_LOG_ERROR, "TimelineOut Init %u Uin:%" PRIu64 " OutPacketVideoNew", info.dwTimelineOut,
         key.llAccount);
  }
  const uint32_t mode = m_dwMode;
  int32_t sync = (mode & kModeSpeed) ? 0 : buf.iCurSyncDiff;
  uint32_t count = 0;
  for (auto it = buf.mapPkg.begin(); it != buf.mapPkg.end();) {
    tagDataPacket& p = it->second;
    // Quick output pulls the shared clock to each packet of the current GOP and clears the offset,
    // so the due test below passes at once. The first packet of another GOP ends the mode, resets
    // the clock and is then tested like any other.
    if (info.dwLinkMicQuickOut == 1) {
      if (p.byGopIdx == info.dwCurGopIdx) {
        RLOG(UDT_LOG_INFO,
             "send pkg, old tl %d, new tl %d, type %d seq %u gidx %d fidx %d pidx %d mets %d pkgsize %d uin "
             "%" PRIu64,
             static_cast<int>(info.dwTimelineOut), static_cast<int>(p.dwOutTS), key.bySubType, p.dwSenerSeq,
             p.byGopIdx, p.byFrmIdx, p.byPkgIdx, static_cast<int>(p.dwOutTS),
             static_cast<int>(buf.mapPkg.size()), key.llAccount);
        info.dwTimelineOut = p.dwOutTS;
        sync = 0;
      } else {
        RLOG(UDT_LOG_INFO,
             "send second gop pkg, reset dwLinkMicQuickOut to 0, type %d seq %u gidx %d fidx %d pidx %d mets "
             "%d "
             "pkgsize %d uin %" PRIu64,
             key.bySubType, p.dwSenerSeq, p.byGopIdx, p.byFrmIdx, p.byPkgIdx, static_cast<int>(p.dwOutTS),
             static_cast<int>(buf.mapPkg.size()), key.llAccount);
        ResetLinkMicQuickOut(key, buf, info);
      }
    }
    if (p.dwOutTS + static_cast<uint32_t>(sync) > info.dwTimelineOut || !m_pCallBack) break;
    int32_t v = 0;
    m_pCallBack->OnUDTRecvOutData(p.pData, &v);
    info.dwCurGopIdx = p.byGopIdx;
    // In speed mode a packet 1 to 29 numbers behind the last one is a late arrival and must not
    // move dwLastOutSeq back. After 100, packet 95 gives 5 and is late, while 101 wraps to
    // 4294967295 and counts as progress.
    uint32_t behind = buf.dwLastOutSeq - p.dwSenerSeq;
    bool lateInSpeed = (mode & kModeSpeed) && buf.dwLastOutSeq != 0xFFFFFFFF && behind >= 1 && behind <= 29;
    buf.dwOutLostNum += p.byPreLost;
    buf.dwTotalLoss += p.byPreLost;
    if (!buf.dwFirstOutTS || buf.dwLastOutSeq == 0xFFFFFFFF) buf.dwFirstOutTS = p.dwOutTS;
    if (!lateInSpeed) {
      buf.stFlowStat.RecvData(p.dwSenerSeq);
      buf.dwLastOutSeq = p.dwSenerSeq;
    }
    OutVideoStatInfo(buf, p);
    if (p.byPreLost > 0) {
      uint32_t downLoss = m_dwDownLoss, lf = m_dwBufExWaitLossFactor;
      info.dwExWaitTick = ((lf ? downLoss / lf : 0) + 1) * m_dwBufExWaitScaleFactor;
      info.dwFFactor = m_dwBufFastFactor;
      RLOG(UDT_LOG_INFO,
           "OutPacketVideoNew lost %d Packets Before %u ExWaitTick %u m_dwDownLoss100 %d curDiffAV %d "
           "pkgListSize %zu",
           p.byPreLost, p.dwSenerSeq, info.dwExWaitTick, static_cast<int>(downLoss / 100), buf.iCurSyncDiff,
           buf.mapPkg.size());
    }
    const bool loud = TakeLogFlag(buf.dwLogFlag, kLogFlagOutput) || m_LogPrintFlag;
    RLOG(loud ? UDT_LOG_INFO : UDT_LOG_VERBOSE,
         "OutPkt type:%d Seq:%u %u TLO:%u ME:%u DataLen:%u Jitter:%u Tickout:%u FT:%d GOP:%d FIdx:%d PIdx:%d "
         "Data:%d "
         "Fec:%d Uin:%" PRIu64 " OutTick:%u Sync:%d %d TarSync:%d LMQO %d",
         key.bySubType, p.dwSenerSeq, p.dwSeq, info.dwTimelineOut, p.dwOutTS, info.dwDataLen,
         info.dwDownJitter, VGetTickCount() - p.dwRecvTick, p.byFT, p.byGopIdx, p.byFrmIdx, p.byPkgIdx,
         p.byTotalPkgCnt, p.byFecN, key.llAccount, VGetTickCount(), sync, buf.iCurSyncDiff, buf.iTargetDiff,
         static_cast<int>(info.dwLinkMicQuickOut));
    Unhold(p);
    it = buf.mapPkg.erase(it);
    ++count;
  }
  return count;
}

// Ends quick output and sets the clock to the earliest front stamp of this buffer and the
// account's opposite media kind. Quick output may have driven the clock past waiting audio, so
// this can move it backwards.
void CDWKUdtRecv::ResetLinkMicQuickOut(const tagInPktKey& key, tagUinDataBuf& buf, tagUinDataInfo& info) {
  info.dwLinkMicQuickOut = 2;
  RLOG(UDT_LOG_INFO, "reset link mic quick out to 2");
  if (buf.mapPkg.empty()) {
    RLOG(UDT_LOG_INFO, "no packet in stUinDataBuf");
    RLOG(UDT_LOG_INFO, "reset timelineout but dwOutTS is 0");
    return;
  }
  const tagDataPacket& first = buf.mapPkg.begin()->second;
  uint32_t t = first.dwOutTS;
  RLOG(UDT_LOG_INFO, "reset timelineout, dwTimelineOut %u dwOutTS %u, type %d seq %u uin %" PRIu64,
       info.dwTimelineOut, t, key.bySubType, first.dwSenerSeq, key.llAccount);
  // Returns 0 for a missing or empty buffer, and the comparisons below ignore 0 so that it cannot
  // win as the earliest stamp.
  auto firstTs = [&](uint8_t sub) -> uint32_t {
    tagUinDataBuf* b = FindBuf(key.llAccount, sub);
    return (b && !b->mapPkg.empty()) ? b->mapPkg.begin()->second.dwOutTS : 0;
  };
  if (IsVideo(key.bySubType)) {
    uint32_t a = firstTs(kUDTSubTypeAudio);
    if (a && a < t) {
      t = a;
      RLOG(UDT_LOG_INFO, "find a aud min outTS %u", a);
    }
  } else {
    static const struct {
      uint8_t sub;
      const char* line;
    } kVideos[] = {{kUDTSubTypeMainVideo, "find a max vid min outTS %u"},
                   {kUDTSubTypeSmallVideo, "find a min vid min outTS %u"},
                   {kUDTSubTypeSubVideo, "find a sub vid min outTS %u"}};
    for (const auto& v : kVideos) {
      uint32_t ts = firstTs(v.sub);
      if (ts && ts < t) {
        t = ts;
        RLOG(UDT_LOG_INFO, v.line, ts);
      }
    }
  }
  // A zero stamp is not stored, because a zero dwTimelineOut would mean that the clock has not
  // started.
  if (t) {
    RLOG(UDT_LOG_INFO, "reset timelineout from %u to dwOutTS %u, type %d seq %u uin %" PRIu64,
         info.dwTimelineOut, t, key.bySubType, first.dwSenerSeq, key.llAccount);
    info.dwTimelineOut = t;
  } else {
    RLOG(UDT_LOG_INFO, "reset timelineout but dwOutTS is 0");
  }
}
