// pkt_flow_stat.h: follows the sequence numbers one receive buffer gives out and counts, per period,
// how many were expected and how many arrived, keeping the gaps as offset ranges.
// Threads: owned by one receive buffer and used on the receiver's thread only; no lock.
#pragma once

#include <cstdint>
#include <map>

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
