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

void tagRoomInfo::UpdateDecodeTick() {
  const uint64_t now = NowMs();
  const uint64_t last = m_ddwLastDecodeTick.exchange(now, std::memory_order_relaxed);
  if (last != 0 && now > last && now - last > kDecodeStallMs) {
    m_bDecodeStall.store(1, std::memory_order_relaxed);
  }
}
