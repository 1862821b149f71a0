#include "transport/rudp/receiver/dwk_udt_down_rst.h"

#include "transport/rudp/runtime/udt_entry.h"

void CDWKUDTDownRst::RequestPkg(uint32_t seq, uint32_t mark) {
  uint32_t now = VGetTickCount();
  auto it = map_.find(seq);
  if (it != map_.end()) {
    it->second.dwReqTick = now;
    it->second.dwReqCnt += 1;
    return;
  }
  tagDownRstInfo info;
  info.dwReqTick = now;
  info.dwReqCnt = 1;
  info.dwMark = mark;
  map_.emplace(seq, info);
}

bool CDWKUDTDownRst::RecvPkg(uint32_t seq, uint32_t mark, uint8_t& after) {
  after = 0;
  auto it = map_.find(seq);
  if (it == map_.end()) return false;
  it->second.bRecv = 1;
  if (it->second.dwMark < mark) after = 1;
  return true;
}

uint32_t CDWKUDTDownRst::GetReqCnt(uint32_t seq) const {
  auto it = map_.find(seq);
  return it == map_.end() ? 0xFFFFFFFFu : it->second.dwReqCnt;
}

uint32_t CDWKUDTDownRst::CheckTimeout(uint32_t timeoutMs) {
  uint32_t now = VGetTickCount();
  uint32_t unanswered = 0;
  for (auto it = map_.begin(); it != map_.end();) {
    if (now - it->second.dwReqTick > timeoutMs) {
      if (!it->second.bRecv) ++unanswered;
      it = map_.erase(it);
    } else {
      ++it;
    }
  }
  return unanswered;
}
