// dwk_udt_down_rst.h: which missing sequence numbers of one receive buffer were asked for again, how
// often, when, and whether they then arrived.
// Threads: owned by one receive buffer and used on the receiver's thread only; no lock.
#pragma once

#include <cstdint>
#include <map>

struct tagDownRstInfo {
  uint32_t dwReqTick = 0;  // last request
  uint32_t dwReqCnt = 0;
  uint32_t dwMark = 0;  // the user's highest down-link sequence at the first request
  uint8_t bRecv = 0;
};

class CDWKUDTDownRst {
 public:
  void RequestPkg(uint32_t seq, uint32_t mark);
  // True when `seq` had been requested; `after` is set when the stored mark is below `mark`, i.e.
  // the copy arrived after the request (a resent copy).
  bool RecvPkg(uint32_t seq, uint32_t mark, uint8_t& after);
  // 0xFFFFFFFF when `seq` was never requested.
  uint32_t GetReqCnt(uint32_t seq) const;
  // Drops every entry whose last request is more than timeoutMs old; returns how many of them never
  // arrived.
  uint32_t CheckTimeout(uint32_t timeoutMs);
  uint32_t GetMapSize() const { return static_cast<uint32_t>(map_.size()); }

 private:
  std::map<uint32_t, tagDownRstInfo> map_;
};
