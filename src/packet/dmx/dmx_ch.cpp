/*
 * Holds at most one packet and one end-of-stream mark for a channel and hands them out one per
 * GetOutput call, the mark first. RecvPkt fills the packet slot; Reactivate and Deactivate raise
 * the mark without touching the slot, so a packet still pending then comes out after it.
 */
#include "packet/dmx/dmx_ch.h"

#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

int CDmxCh::GetOutput(CDatBuf* buf) {
  if (!buf) return kFWErrNullPointer;
  if (m_bEosPending) {
    m_bEosPending = false;
    buf->SetFlags(DATBUF_FLAG_EOS);
    buf->SetLen(0);
    return m_pPending ? kParOutputMore : kParOutputLast;
  }
  if (!m_pPending) return -1;
  m_pPending->CopyTo(buf);
  m_pPending.Reset();
  return kParOutputLast;
}

int CDmxCh::RecvPkt(CDatBuf* buf, uint64_t /*uid*/) {
  // A null buf empties the slot and leaves the last receive time as it was.
  m_pPending = buf;
  if (buf) m_nLastRTS = buf->GetTS1();
  return kParInputPush;
}

void CDmxCh::Reset() {
  m_pPending.Reset();
  m_nState.store(kFree, std::memory_order_relaxed);
  m_bEosPending = true;
  m_nDelayResetEOSTime = 0;
  m_nLastRTS = 0;
  m_nUid.store(0, std::memory_order_relaxed);
}

void CDmxCh::Activate(uint64_t uid) {
  m_nState.store(kActive, std::memory_order_relaxed);
  m_nUid.store(uid, std::memory_order_relaxed);
  m_nDelayResetEOSTime = 0;
}

void CDmxCh::Reactivate(uint64_t uid) {
  Activate(uid);
  m_bEosPending = true;
}

void CDmxCh::Deactivate() {
  m_nState.store(kIdle, std::memory_order_relaxed);
  m_bEosPending = true;
}

void CDmxCh::SetDelayResetEOSTime(int ms) {
  m_nDelayResetEOSTime = ms;
  PYXO_LOG(2, "%s, %d", "SetDelayResetEOSTime", ms);
}

}  // namespace PX
