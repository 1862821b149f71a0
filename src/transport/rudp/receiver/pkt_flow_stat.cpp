#include "transport/rudp/receiver/pkt_flow_stat.h"

#include "foundation/sys/xp_syslog.h"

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

namespace nskyz {
namespace av {

void CPktFlowStat::Init() {
  CXPLockGuard guard(m_lock);
  m_bFirst = 1;
  m_mapGaps.clear();
  m_dwBase = m_dwMaxOffset = m_dwRecvCnt = 0;
  m_dwLastGaps = m_dwLastExpected = m_dwLastRecv = 0;
}

void CPktFlowStat::Reset() {
  CXPLockGuard guard(m_lock);
  m_bFirst = 1;
}

void CPktFlowStat::UpdateStat() {
  CXPLockGuard guard(m_lock);
  UpdateStatLocked();
}

void CPktFlowStat::UpdateStatLocked() {
  m_dwLastGaps = m_mapGaps.size();
  m_dwLastExpected = m_dwMaxOffset;
  m_dwLastRecv = m_dwRecvCnt;
  m_mapGaps.clear();
  m_dwBase += m_dwMaxOffset;
  m_dwMaxOffset = 0;
  m_dwRecvCnt = 0;
}

void CPktFlowStat::RecvData(uint32_t seq) {
  bool restarted = false;
  uint32_t base = 0, recv = 0, expected = 0, gaps = 0;
  {
    CXPLockGuard guard(m_lock);
    if (m_bFirst) {
      m_bFirst = 0;
      m_dwBase = seq - 1;
      m_dwMaxOffset = 0;
    }
    uint32_t off = seq - m_dwBase;
    if (off >= 0u - kFlowStatBehindMax) return;  // behind the base: never counted
    if (off >= kFlowStatRestartOffset) {
      UpdateStatLocked();
      m_dwBase = seq - 1;
      off = 1;
      m_dwMaxOffset = 0;
      restarted = true;
      base = m_dwBase;
      recv = m_dwLastRecv;
      expected = m_dwLastExpected;
      gaps = m_dwLastGaps;
    } else if (off < m_dwMaxOffset) {
      if (m_mapGaps.empty() || off < m_mapGaps.begin()->key) return;
      auto found = m_mapGaps.upper_bound(off);
      --found;  // the range starting at off, or else the last one starting below it
      uint32_t start = found->key;
      uint32_t end = found->value;
      if (off >= end) return;
      if (off + 1 != end) m_mapGaps.set(off + 1, end);
      if (start == off) {
        m_mapGaps.erase(start);
      } else {
        m_mapGaps.set(start, off);
      }
      ++m_dwRecvCnt;
      return;
    }
    if (off - m_dwMaxOffset >= 2) m_mapGaps.set(m_dwMaxOffset + 1, off);
    m_dwMaxOffset = off;
    ++m_dwRecvCnt;
  }
  if (restarted) {
    XP_SYSLOG(esyslog_error, "PktFlowStat", "Reset PkgSeq(%u), delta(%u), base(%d) (%u|%u|%u)", seq, 1u,
              static_cast<int>(base), recv, expected, gaps);
  }
}

#define KYZ_FLOW_GET(name, field) \
  uint32_t CPktFlowStat::name() { \
    CXPLockGuard guard(m_lock);   \
    return field;                 \
  }
KYZ_FLOW_GET(LastGaps, m_dwLastGaps)
KYZ_FLOW_GET(LastExpected, m_dwLastExpected)
KYZ_FLOW_GET(LastRecv, m_dwLastRecv)
KYZ_FLOW_GET(MaxOffset, m_dwMaxOffset)
KYZ_FLOW_GET(RecvCount, m_dwRecvCnt)
KYZ_FLOW_GET(GapCount, m_mapGaps.size())
#undef KYZ_FLOW_GET

}  // namespace av
}  // namespace nskyz
