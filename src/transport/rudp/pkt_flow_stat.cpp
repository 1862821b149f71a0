#include "transport/rudp/pkt_flow_stat.h"

void tagCPktFlowStat::Init() {
  bFirst = 1;
  mapGaps.clear();
  dwBase = dwMaxOffset = dwRecvCnt = 0;
  dwLastGaps = dwLastExpected = dwLastRecv = 0;
}

void tagCPktFlowStat::UpdateStat() {
  dwLastGaps = static_cast<uint32_t>(mapGaps.size());
  dwLastExpected = dwMaxOffset;
  dwLastRecv = dwRecvCnt;
  mapGaps.clear();
  dwBase += dwMaxOffset;
  dwMaxOffset = 0;
  dwRecvCnt = 0;
}

void tagCPktFlowStat::RecvData(uint32_t seq) {
  if (bFirst) {
    bFirst = 0;
    dwBase = seq - 1;
    dwMaxOffset = 0;
  }
  uint32_t off = seq - dwBase;
  if (off >= 0u - kFlowStatBehindMax) {
    // Behind the base: counted only when it lies across the wrap.
    if (dwBase < seq) ++dwRecvCnt;
    return;
  }
  if (off >= kFlowStatRestartOffset) {
    UpdateStat();
    dwBase = seq - 1;
    off = 1;
    dwMaxOffset = 0;
  } else if (off < dwMaxOffset) {
    if (mapGaps.empty() || off < mapGaps.begin()->first) return;  // a duplicate
    auto it = mapGaps.upper_bound(off);
    --it;  // the range starting at off, or else the last one starting below it
    uint32_t start = it->first;
    uint32_t end = it->second;
    if (off >= end) return;
    if (off + 1 != end) mapGaps[off + 1] = end;
    if (start == off) {
      mapGaps.erase(it);
    } else {
      it->second = off;
    }
    ++dwRecvCnt;
    return;
  }
  if (off - dwMaxOffset >= 2) mapGaps[dwMaxOffset + 1] = off;
  dwMaxOffset = off;
  ++dwRecvCnt;
}
