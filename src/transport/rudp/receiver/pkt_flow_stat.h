// pkt_flow_stat.h: follows the sequence numbers one receive buffer gives out and counts, per period,
// how many were expected and how many arrived, keeping the gaps as offset ranges.
// Threads: tagCPktFlowStat is owned by one receive buffer and used on the receiver's thread only (no
// lock); nskyz::av::CPktFlowStat may be fed and closed from several threads (its own lock).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/stl/xpstl_map.h"
#include "foundation/sys/xp_lock.h"

struct tagCPktFlowStat {
  uint8_t bFirst = 1;                    // the next sequence starts a new base
  std::map<uint32_t, uint32_t> mapGaps;  // first missing offset -> end offset (exclusive)
  uint32_t dwBase = 0;                   // offset = sequence - base
  uint32_t dwMaxOffset = 0;
  uint32_t dwRecvCnt = 0;
  uint32_t dwLastGaps = 0;
  uint32_t dwLastExpected = 0;
  uint32_t dwLastRecv = 0;

  void Init();
  // Only restarts the base with the next sequence.
  void Reset() { bFirst = 1; }
  void RecvData(uint32_t seq);
  // Closes the period into the last-period figures and moves the base past it.
  void UpdateStat();
};

// A number up to this far behind the base is late, not a new period.
constexpr uint32_t kFlowStatBehindMax = 199;
// A number this far or farther beyond the base closes the period and restarts.
constexpr uint32_t kFlowStatRestartOffset = 2001;

namespace nskyz {
namespace av {

// The locked variant: numbers behind the base are never counted, and a far jump is logged.
class CPktFlowStat {
 public:
  CPktFlowStat() = default;
  CPktFlowStat(const CPktFlowStat&) = delete;
  CPktFlowStat& operator=(const CPktFlowStat&) = delete;

  void Init();
  void Reset();
  void RecvData(uint32_t seq);
  void UpdateStat();

  // Figures of the last closed period and the current one, read under the lock.
  uint32_t LastGaps();
  uint32_t LastExpected();
  uint32_t LastRecv();
  uint32_t MaxOffset();
  uint32_t RecvCount();
  uint32_t GapCount();

 private:
  void UpdateStatLocked() KYZ_REQUIRES(m_lock);

  CXPLock m_lock;
  uint8_t m_bFirst KYZ_GUARDED_BY(m_lock) = 1;
  // first missing offset -> end offset (exclusive)
  xpstl::map<uint32_t, uint32_t> m_mapGaps KYZ_GUARDED_BY(m_lock);
  uint32_t m_dwBase KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwMaxOffset KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwRecvCnt KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwLastGaps KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwLastExpected KYZ_GUARDED_BY(m_lock) = 0;
  uint32_t m_dwLastRecv KYZ_GUARDED_BY(m_lock) = 0;
};

}  // namespace av
}  // namespace nskyz
