/*
 * Keeps the state of one entered room that needs more than a single atomic store. A new
 * authentication buffer is built first and swapped in under m_signatureLock, and GetSignature
 * hands out counted references that outlive the swap. Connects and breaks feed a run length under
 * m_connectLock.
 */
#include "signalling/records/room_info.h"

#include <new>

#include "foundation/context/av_context_info.h"

tagRoomInfo::tagRoomInfo() : m_ddwSelfTinyId(nskyz::av::AVContextInfo::selfTinyId()) {
  tagRoomSignature* empty = new tagRoomSignature;
  m_pSignature.Attach(empty);
}

bool tagRoomInfo::SetSignature(const unsigned char* bytes, uint32_t n) {
  tagRoomSignature* next = new (std::nothrow) tagRoomSignature;
  if (next == nullptr) return false;
  if (bytes != nullptr && n > 0 && next->buf.CopyFrom(bytes, n) == 0) {
    next->Release();
    return false;
  }
  nskyz::av::CScopePtr<tagRoomSignature> old;
  m_signatureLock.Lock();
  old = m_pSignature;  // released after the lock, so no free runs under it
  m_pSignature.Attach(next);
  m_signatureLock.Unlock();
  return true;
}

nskyz::av::CScopePtr<tagRoomSignature> tagRoomInfo::GetSignature() const {
  m_signatureLock.Lock();
  nskyz::av::CScopePtr<tagRoomSignature> current = m_pSignature;
  m_signatureLock.Unlock();
  return current;
}

void tagRoomInfo::NoteConnected(uint64_t nowMs) {
  nskyz::av::CXPLockGuard g(m_connectLock);
  // 0 stands for no connection, so a connect at clock 0 is stored as 1.
  m_connectedAtMs = nowMs == 0 ? 1 : nowMs;
}

void tagRoomInfo::NoteConnectBreak(uint64_t nowMs, uint64_t steadyMs) {
  nskyz::av::CXPLockGuard g(m_connectLock);
  // With steadyMs 5000 and a connect at 1000, a break at 7000 restarts the run at 1, while one at
  // 3000 adds 1. A failed connect has no start time and also adds 1.
  const bool held = m_connectedAtMs != 0 && nowMs >= m_connectedAtMs && nowMs - m_connectedAtMs >= steadyMs;
  m_connectBreaks = held ? 1 : m_connectBreaks + (m_connectBreaks < UINT32_MAX ? 1 : 0);
  m_connectedAtMs = 0;
}

uint32_t tagRoomInfo::ConnectBreaks(uint64_t nowMs, uint64_t steadyMs) {
  nskyz::av::CXPLockGuard g(m_connectLock);
  // A connection still up (or let go without a break) that has held ends the run too.
  if (m_connectedAtMs != 0 && nowMs >= m_connectedAtMs && nowMs - m_connectedAtMs >= steadyMs)
    m_connectBreaks = 0;
  return m_connectBreaks;
}

void tagRoomInfo::UpdateDecodeTick() {
  const uint64_t now = NowMs();
  // The exchange lets concurrent callers each measure from a different previous tick; the first
  // tick finds 0 and marks nothing.
  const uint64_t last = m_ddwLastDecodeTick.exchange(now, std::memory_order_relaxed);
  if (last != 0 && now > last && now - last > kDecodeStallMs) {
    m_bDecodeStall.store(1, std::memory_order_relaxed);
  }
}
