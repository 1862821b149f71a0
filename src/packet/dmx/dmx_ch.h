// dmx_ch.h: one output channel of the receive demultiplexer (dmx.h), linked to one decode channel
// of the receive graph. It holds the pending packet of its user and an end of stream to emit first
// when the channel starts, is released or is taken over, so the decode channel behind starts clean.
// States: 0 free (never used), 1 active, 2 idle (released; keeps its user id).
// Threads: the receive thread; GetState and GetUID may be read from the status thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/par_ctx.h"
#include "engine/stream/dat_buf.h"

namespace PX {

class CDmxCh {
 public:
  enum EState { kFree = 0, kActive = 1, kIdle = 2 };

  CDmxCh() = default;
  CDmxCh(const CDmxCh&) = delete;
  CDmxCh& operator=(const CDmxCh&) = delete;

  // The pending end of stream (flags 0x2, no bytes; 2 when a packet follows, else 3), or the pending
  // packet (shared into buf, 3); -1 with nothing pending.
  int GetOutput(CDatBuf* buf);
  // Holds the packet (releasing one still pending); last receive time = its TS1. 5.
  int RecvPkt(CDatBuf* buf, uint64_t uid);
  // Free, end of stream pending, no packet, no delayed reset, no time, user id 0.
  void Reset();
  // Active for uid with the full silence time-out.
  void Activate(uint64_t uid);
  // Taken over by uid: active, an end of stream first, the full silence time-out.
  void Reactivate(uint64_t uid);
  // Idle with an end of stream pending.
  void Deactivate();
  // Shortens the silence time-out after an end of stream by ms (logged).
  void SetDelayResetEOSTime(int ms);
  int GetDelayResetEOSTime() const { return m_nDelayResetEOSTime; }
  int GetState() const { return m_nState.load(std::memory_order_relaxed); }
  uint64_t GetUID() const { return m_nUid.load(std::memory_order_relaxed); }
  int64_t GetLastRTS() const { return m_nLastRTS; }
  bool IsEosPending() const { return m_bEosPending; }
  // Whether GetOutput has something to give.
  bool HasOutput() const { return m_bEosPending || m_pPending; }
  void SetCtx(CParCtx* ctx) { m_pCtx = ctx; }

 private:
  std::atomic<int> m_nState{kFree};
  bool m_bEosPending = true;
  int64_t m_nLastRTS = 0;  // TS1 of the last packet, 100 ns
  std::atomic<uint64_t> m_nUid{0};
  CParCtx* m_pCtx = nullptr;  // not owned
  CRefPtr<CDatBuf> m_pPending;
  int32_t m_nDelayResetEOSTime = 0;  // ms
};

}  // namespace PX
