/*
 * Feeds one heartbeat's receive records to the quality report, filed by tiny id and report
 * channel, and folds one figure per kind into two words the caller owns. RecvReportChannel decides
 * which records count, so the later switch on the kind sees just the four kinds it maps. PackRange
 * cuts each value to its low 16 bits, while SetHalf caps it. Nothing is kept here between calls.
 */
#include "roomlogic/logic/room_recv_channels.h"

#include <algorithm>

namespace {

// Receive data types of the quality report.
enum : uint32_t {
  kRecvLoss = 0,
  kRecvPeerDelay = 3,
  kRecvConfDelay = 5,
  kRecvChnClear = 6,
  kRecvDropped = 7,
  kRecvStampErr = 8,
  kRecvTotal = 9,
  kRecvLost = 10,
  kRecvFailed = 11,
};
// Room-entry data types: the first key frame's sequence, receive time, output time, decode flag.
enum : uint32_t { kEnterFirstSeq = 0, kEnterRecvTime = 1, kEnterOutputTime = 2, kEnterDecodeFlag = 3 };

// A minimum and a maximum in one word: the maximum's low 16 bits high, the minimum low.
uint32_t PackRange(uint32_t min, uint32_t max) { return (min & 0xFFFFu) | (max & 0xFFFFu) << 16; }

// The cap comes before the shift, so an oversized value cannot spill into the other half: 70000 is
// stored as 65535. With word 0x00050007, high set and value 9, the result is 0x00090007.
void SetHalf(uint32_t& word, bool high, uint32_t value) {
  const uint32_t v = std::min<uint32_t>(value, 0xFFFF);
  word = high ? (word & 0x0000FFFFu) | v << 16 : (word & 0xFFFF0000u) | v;
}

}  // namespace

int RecvReportChannel(uint32_t kind) {
  switch (kind) {
    case 1:
      return 3;
    case 2:
      return 0;
    case 3:
      return 1;
    case 7:
      return 2;
    default:
      return -1;
  }
}

void ReportRecvChannels(const tagRecvInfo& summary, const tagRecvChnStatInfo* records, uint32_t count,
                        IRoomQualityReport& quality, uint32_t& chnLossAudio, uint32_t& chnLossVideo) {
  if (records == nullptr) return;
  count = std::min(count, kMaxRecvChnRecords);
  for (uint32_t i = 0; i < count; ++i) {
    const tagRecvChnStatInfo& r = records[i];
    const int channel = RecvReportChannel(r.dwSubType);
    if (channel < 0 || r.llAccount == 0) continue;
    const auto ch = static_cast<uint32_t>(channel);
    const uint64_t id = r.llAccount;
    // Loss and clear count come from the summary, so all accepted records of one call get the same
    // two values; the rest is the record's own.
    quality.SetRecvReportValue(id, ch, kRecvLoss, summary.dwDownLossCur);
    quality.SetRecvReportValue(id, ch, kRecvChnClear, summary.dwChnClearCnt);
    quality.SetEnterReportValue(id, ch, kEnterRecvTime, r.dwRecvTimeElp);
    quality.SetEnterReportValue(id, ch, kEnterFirstSeq, r.dwFrmElp);
    quality.SetEnterReportValue(id, ch, kEnterDecodeFlag, r.dwFirstCanDec);
    quality.SetEnterReportValue(id, ch, kEnterOutputTime, r.dwCanDecodedTimeElp);
    quality.SetRecvReportValue(id, ch, kRecvConfDelay, PackRange(r.dwConfMin, r.dwConfMax));
    quality.SetRecvReportValue(id, ch, kRecvPeerDelay, PackRange(r.dwRealMin, r.dwRealMax));
    quality.SetRecvReportValue(id, ch, kRecvDropped, r.dwSkipNum);
    quality.SetRecvReportValue(id, ch, kRecvStampErr, r.dwStampErrCnt);
    quality.SetRecvReportValue(id, ch, kRecvTotal, r.dwTotalRecv);
    quality.SetRecvReportValue(id, ch, kRecvLost, r.dwTotalLoss);
    quality.SetRecvReportValue(id, ch, kRecvFailed, r.dwTotalReqFail);
    // The figure the record carries just before its five counters.
    switch (r.dwSubType) {
      case 1:
        SetHalf(chnLossAudio, false, r.dwTarget);
        break;
      case 2:
        SetHalf(chnLossAudio, true, r.dwTarget);
        break;
      case 3:
        SetHalf(chnLossVideo, false, r.dwTarget);
        break;
      default:
        // Kind 7 alone gets here. A kind newly mapped in RecvReportChannel needs its own case, or
        // it would overwrite the sub-stream half.
        SetHalf(chnLossVideo, true, r.dwTarget);
        break;
    }
  }
}
